// The banner comes as three bitmaps, each drawn for its own screen: 480 x 100
// for 96 DPI, 720 x 150 for 144 and 960 x 200 for 192. The window shows the one
// that fits its banner's box and is never enlarged where a larger one exists.
#pragma once

#include <array>

#include "resource_ids.h"

namespace window {

struct BannerPicture {
    int resourceId;
    int width, height;
};

inline constexpr std::array<BannerPicture, 3> BannerPictures = {{
    {BANNER_BITMAP_ID, 480, 100},
    {BANNER_150_BITMAP_ID, 720, 150},
    {BANNER_200_BITMAP_ID, 960, 200},
}};

// The smallest picture at least as large as a box of width x height pixels, so
// that it is drawn as it is or made smaller; the largest for a larger box.
constexpr const BannerPicture& ChooseBanner(int width, int height) {
    for (const BannerPicture& picture : BannerPictures) {
        if (picture.width >= width && picture.height >= height) return picture;
    }
    return BannerPictures.back();
}

}  // namespace window
