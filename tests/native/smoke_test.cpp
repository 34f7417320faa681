/*
 * Checks that joining onto a drive root adds no second backslash.
 */
#include <gtest/gtest.h>
#include "path.h"
TEST(Smoke, Join) { EXPECT_EQ(engine::JoinPath("C:\\", "a", engine::LeadBytes::Cp932()), "C:\\a"); }
