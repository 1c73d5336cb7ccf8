// Pictures for the report: an RGB image with filled boxes, dots and labels in a small built-in
// 5x7 pixel font (capitals, digits and the punctuation of patch names; small letters are drawn
// as capitals, anything else as a box), a log-frequency spectrogram of a render (30 Hz to 20 kHz
// bottom to top, time left to right, -100..0 dBFS from black through blue, red and yellow to
// white), and PNG writing through stb_image_write. Owner's thread.
// Tests: tests/tools/factory-check/patches/Report_test.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/factory-check/Render.h"

namespace mv7::factorycheck {

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

class Picture {
 public:
  Picture(int width, int height, Rgb background = {});
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  Rgb At(int x, int y) const { return mPixels[Offset(x, y)]; }
  // Points outside the picture are left out.
  void Set(int x, int y, Rgb c);
  void Fill(int x, int y, int w, int h, Rgb c);
  // Text from (x, y), 6 pixels a character, 7 high; returns the x after it.
  int Text(int x, int y, const std::string& text, Rgb c);
  // Another picture's pixels placed at (x, y).
  void Paste(const Picture& other, int x, int y);
  bool WritePng(const std::filesystem::path& file, std::string& error) const;

 private:
  std::size_t Offset(int x, int y) const { return static_cast<std::size_t>(y) * mWidth + x; }
  int mWidth, mHeight;
  std::vector<Rgb> mPixels;
};

// The colour of a level in dB on the spectrogram's scale.
Rgb HeatColour(double db);

// The render's spectrogram (its mono sum), `width` columns over its first `seconds`.
Picture Spectrogram(const Render& render, int width, int height, double seconds);

}  // namespace mv7::factorycheck
