// Which of the banner's pictures the window draws for the size of its box.
#include <gtest/gtest.h>

#include "banner_pictures.h"

namespace {

TEST(BannerChoiceTest, NeverEnlargesWhereALargerPictureExists) {
    struct Case {
        int dpi;
        int width, height;  // the banner's box at that DPI
        int expected;
    };
    const Case cases[] = {
        {96, 480, 100, BANNER_BITMAP_ID},
        {120, 600, 125, BANNER_150_BITMAP_ID},
        {144, 720, 150, BANNER_150_BITMAP_ID},
        {168, 840, 175, BANNER_200_BITMAP_ID},
        {192, 960, 200, BANNER_200_BITMAP_ID},
        {288, 1440, 300, BANNER_200_BITMAP_ID},  // nothing larger: the largest, enlarged
        {72, 360, 75, BANNER_BITMAP_ID},
        {96, 481, 100, BANNER_150_BITMAP_ID},    // one pixel too wide is too wide
        {96, 480, 101, BANNER_150_BITMAP_ID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dpi << " DPI, " << c.width << " x " << c.height);
        EXPECT_EQ(window::ChooseBanner(c.width, c.height).resourceId, c.expected);
    }
}

}  // namespace
