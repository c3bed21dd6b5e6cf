// A frame's one conversion at the wx edge: whatever channel and row order the frame carries,
// wx gets red, green, blue with the top row first.
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "FrameImage.h"

namespace {

// The same 2 x 2 picture in two orders. Each pixel's bytes are distinct so a wrong row,
// column or channel shows.
const std::vector<uint8_t> kBottomFirstBGRA = {1, 2, 3, 255, 4, 5, 6, 255, 7, 8, 9, 255, 10, 11, 12, 255};
const std::vector<uint8_t> kTopFirstRGBA = {9, 8, 7, 255, 12, 11, 10, 255, 3, 2, 1, 255, 6, 5, 4, 255};
const std::vector<uint8_t> kShownRGB = {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4};

TEST(FrameImage, EitherOrderBecomesTopFirstRGB) {
  struct Case {
    const char* name;
    RenderedImage frame;
  };
  const Case cases[] = {
      {"as published", {2, 2, platform::ChannelOrder::BGRA, platform::RowOrder::BottomFirst, kBottomFirstBGRA}},
      {"already as shown", {2, 2, platform::ChannelOrder::RGBA, platform::RowOrder::TopFirst, kTopFirstRGBA}},
  };
  for (const Case& c : cases) {
    const wxImage image = ToWxImage(c.frame);
    ASSERT_TRUE(image.IsOk()) << c.name;
    ASSERT_EQ(image.GetWidth(), 2) << c.name;
    ASSERT_EQ(image.GetHeight(), 2) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(image.GetData(), image.GetData() + kShownRGB.size()), kShownRGB) << c.name;
  }
}

TEST(FrameImage, EmptyOrShortFrameGivesNoImage) {
  EXPECT_FALSE(ToWxImage(RenderedImage{}).IsOk());
  RenderedImage shortFrame{2, 2, platform::ChannelOrder::BGRA, platform::RowOrder::BottomFirst,
                           std::vector<uint8_t>(kBottomFirstBGRA.begin(), kBottomFirstBGRA.end() - 1)};
  EXPECT_FALSE(ToWxImage(shortFrame).IsOk());
}

}  // namespace
