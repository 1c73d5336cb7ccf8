// Screenshot encoding and writing: the PNG decodes back to the captured pixels with alpha 255,
// and every failure (no path, no capture, empty capture, unwritable path) reports false.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/Screenshot.h"
#include "common/TestEnv.h"
#include "platform/fakes/AppWindowFake.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using mv7::platform::RgbaImage;

namespace {
// Builds a w by h RGBA image whose four channels each vary with x or y, so a swapped row, column
// or channel in the written PNG shows up as a mismatch; the uint8 casts wrap any value past 255.
RgbaImage Gradient(int w, int h) {
  RgbaImage img{w, h, std::vector<std::uint8_t>(std::size_t(w * h * 4))};
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      // Pixel (x, y) starts at byte (y * w + x) * 4; with w = 13, pixel (2, 1) starts at byte 60.
      std::uint8_t* p = &img.pixels[std::size_t((y * w + x) * 4)];
      p[0] = std::uint8_t(x * 10);
      p[1] = std::uint8_t(y * 20);
      p[2] = std::uint8_t(x + y);
      p[3] = std::uint8_t(x * 7);  // whatever the capture says, the file is opaque
    }
  }
  return img;
}
}  // namespace

TEST(Screenshot, PngHoldsThePixelsOpaque) {
  mv7::platform::AppWindowFake window;
  window.SetCapture(Gradient(13, 7));
  const auto path = mv7::test::MakeTempDir("shot") / "editor.png";
  ASSERT_TRUE(mv7::app::CaptureWindowToPng(window, path));

  int w = 0, h = 0, comp = 0;
  // Asking for 4 channels makes stbi_load return RGBA whatever the file stores, so the data lines
  // up byte for byte with the Gradient pixels.
  unsigned char* data = stbi_load(path.c_str(), &w, &h, &comp, 4);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(w, 13);
  EXPECT_EQ(h, 7);
  const RgbaImage expected = Gradient(13, 7);
  bool same = true;
  for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
    // Bytes 3, 7, 11 and so on are alpha and must read 255; every colour byte must match the
    // capture.
    const std::uint8_t want = (i % 4 == 3) ? 255 : expected.pixels[i];
    if (data[i] != want) same = false;
  }
  EXPECT_TRUE(same);
  stbi_image_free(data);
}

TEST(Screenshot, FailuresAreReported) {
  mv7::platform::AppWindowFake window;
  const auto dir = mv7::test::MakeTempDir("shot");
  EXPECT_FALSE(mv7::app::CaptureWindowToPng(window, dir / "none.png"));  // no capture
  window.SetCapture(RgbaImage{0, 0, {}});
  EXPECT_FALSE(mv7::app::CaptureWindowToPng(window, dir / "empty.png"));
  // A 4 by 4 image needs 64 bytes, and only 10 are given.
  window.SetCapture(RgbaImage{4, 4, std::vector<std::uint8_t>(10)});  // inconsistent
  EXPECT_FALSE(mv7::app::CaptureWindowToPng(window, dir / "short.png"));
  window.SetCapture(Gradient(4, 4));
  EXPECT_FALSE(mv7::app::CaptureWindowToPng(window, {}));
  const auto blocker = mv7::test::MakeTempDir("blocker") / "a-file";
  std::ofstream(blocker) << "x";
  // The parent of this path is a regular file, so no folder can hold the PNG there.
  EXPECT_FALSE(mv7::app::CaptureWindowToPng(window, blocker / "x.png"));  // its folder is a file
  // None of the failing calls may leave a file behind, whole or partial, in the folder.
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}
