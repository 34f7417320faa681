#include <gtest/gtest.h>

#include <string>

#include "expected_text.h"
#include "message_format.h"

namespace {

using engine::FormatText;

TEST(FormatText, FillsEachPlaceholderInOrderAndNothingElse) {
    EXPECT_EQ(FormatText(Cp932("%s に %s がインストールされています。"), {"C:\\WINDOWS\\system32", "quesvel.dll"}),
              Cp932("C:\\WINDOWS\\system32 に quesvel.dll がインストールされています。"));
    EXPECT_EQ(FormatText("%s%s", {"a", "b"}), "ab");
    EXPECT_EQ(FormatText("%s", {""}), "");
    // Other conversions and lone percent signs stay as written.
    EXPECT_EQ(FormatText("%d %s 100% %%s", {"x"}), "%d x 100% %%s");
}

TEST(FormatText, InsertsArgumentsAsTheyAre) {
    // A path holding "%s" or an environment reference is not expanded.
    EXPECT_EQ(FormatText("%s / %s", {"%s", "b"}), "%s / b");
    EXPECT_EQ(FormatText("[%s]", {"%SystemRoot%\\quesvel.dll"}), "[%SystemRoot%\\quesvel.dll]");
    // A 0x5C trail byte in an argument passes through untouched.
    EXPECT_EQ(FormatText("%s.", {Cp932("C:\\表")}), Cp932("C:\\表."));
}

TEST(FormatText, LeavesPlaceholdersWithoutArgumentsAndIgnoresExtraArguments) {
    EXPECT_EQ(FormatText("%s and %s", {"one"}), "one and %s");
    EXPECT_EQ(FormatText("%s", {"one", "two"}), "one");
}

}  // namespace
