/*
 * Provides an RGB canvas with clipped pixel drawing, filled rectangles, 5x7 bitmap text and
 * pasting of one picture into another. Every drawing call goes through Set. WritePng encodes the
 * pixels with stb_image_write into memory, then writes the bytes to a file. HeatColour maps a
 * level in dB to a colour scale. Spectrogram mixes a render to mono, takes one spectrum per column
 * over a fixed time span and paints each row as the strongest bin in its slice of a log-frequency
 * axis.
 */
#include "tools/factory-check/Picture.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstring>

#include "support/FileIo.h"
#include "tools/factory-check/Spectrum.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#define STB_IMAGE_WRITE_STATIC
#include <stb/stb_image_write.h>

namespace mv7::factorycheck {

namespace {

struct Glyph {
  char c;
  std::array<std::uint8_t, 7> rows;  // five columns each, bit 4 leftmost
};

// A classic 5x7 face: enough for patch names, folder names and figures.
constexpr Glyph kFont[] = {
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'-', {0, 0, 0, 0x1F, 0, 0, 0}},
    {'_', {0, 0, 0, 0, 0, 0, 0x1F}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}},
    {'.', {0, 0, 0, 0, 0, 0x0C, 0x0C}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}},
    {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'/', {0, 0x01, 0x02, 0x04, 0x08, 0x10, 0}},
    {'\'', {0x04, 0x04, 0x08, 0, 0, 0, 0}},
    {'+', {0, 0x04, 0x04, 0x1F, 0x04, 0x04, 0}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}},
    {':', {0, 0x0C, 0x0C, 0, 0x0C, 0x0C, 0}},
    {',', {0, 0, 0, 0, 0x0C, 0x04, 0x08}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0, 0x04}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0, 0x04}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
};
constexpr std::array<std::uint8_t, 7> kUnknownGlyph = {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F};

// Lowercase letters draw as capitals, and characters missing from the table get the fallback
// glyph. The search through the table is linear.
const std::array<std::uint8_t, 7>& GlyphOf(char c) {
  const char up = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kFont)
    if (g.c == up) return g.rows;
  return kUnknownGlyph;
}

// stb_image_write calls this with each piece of encoded PNG; `context` is the output byte vector.
void AppendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<unsigned char>*>(context);
  const auto* bytes = static_cast<const unsigned char*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

// The frequency span of the spectrogram's rows, bottom to top.
constexpr double kLowHz = 30.0, kHighHz = 20000.0;
// Each column's spectrum covers 2048 frames, about 43 ms at 48 kHz, with bins rate/2048 apart
// (23.4 Hz at 48 kHz).
constexpr std::size_t kFrame = 2048;

}  // namespace

// Sizes below 1 are raised to 1, so the pixel buffer is never empty.
Picture::Picture(int width, int height, Rgb background)
    : mWidth(std::max(1, width)),
      mHeight(std::max(1, height)),
      mPixels(static_cast<std::size_t>(mWidth) * mHeight, background) {}

// Out-of-range coordinates are ignored, so Fill, Text and Paste all clip to the picture.
void Picture::Set(int x, int y, Rgb c) {
  if (x >= 0 && y >= 0 && x < mWidth && y < mHeight) mPixels[Offset(x, y)] = c;
}

// A zero or negative width or height draws nothing.
void Picture::Fill(int x, int y, int w, int h, Rgb c) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) Set(i, j, c);
}

// Each glyph is 5 columns plus a 1-pixel gap, so the pen advances 6 per character. The return
// value is where further text would start: "AB" at x 10 returns 22. There is no wrapping or line
// break.
int Picture::Text(int x, int y, const std::string& text, Rgb c) {
  for (char ch : text) {
    const auto& rows = GlyphOf(ch);
    for (int row = 0; row < 7; ++row)
      for (int col = 0; col < 5; ++col)
        if (rows[static_cast<std::size_t>(row)] & (0x10 >> col)) Set(x + col, y + row, c);
    x += 6;
  }
  return x;
}

// Pixels of `other` that fall outside this picture are dropped by Set.
void Picture::Paste(const Picture& other, int x, int y) {
  for (int j = 0; j < other.Height(); ++j)
    for (int i = 0; i < other.Width(); ++i) Set(x + i, y + j, other.At(i, j));
}

bool Picture::WritePng(const std::filesystem::path& file, std::string& error) const {
  std::vector<unsigned char> png;
  static_assert(sizeof(Rgb) == 3, "pixels are packed RGB");
  // The PNG is encoded into memory first, so a failed encoding writes no file. The row stride is
  // three bytes per pixel, which the assert above makes the layout of mPixels.
  if (!stbi_write_png_to_func(AppendBytes, &png, mWidth, mHeight, 3, mPixels.data(), mWidth * 3)) {
    error = "PNG encoding failed";
    return false;
  }
  return WriteFileBytes(file, png.data(), png.size(), error);
}

// -100 dB and below maps to black, 0 dB and above to white. In between, x*4 picks a stretch and
// its fraction mixes two stops: -50 dB gives pos 2, stretch 2 and f 0, so (200, 0, 40).
Rgb HeatColour(double db) {
  const double x = std::clamp((db + 100.0) / 100.0, 0.0, 1.0);
  // Black -> blue -> red -> yellow -> white in four equal stretches.
  const struct {
    double r, g, b;
  } stops[] = {{0, 0, 0}, {0, 0, 160}, {200, 0, 40}, {255, 210, 0}, {255, 255, 255}};
  const double pos = x * 4.0;
  // k is capped at 3 so that x = 1 (pos 4) uses stretch 3 at f = 1, the last stop, without reading
  // past the table.
  const int k = std::min(3, static_cast<int>(pos));
  const double f = pos - k;
  const auto mix = [&](double a, double b) {
    return static_cast<std::uint8_t>(std::lround(a + (b - a) * f));
  };
  return {mix(stops[k].r, stops[k + 1].r), mix(stops[k].g, stops[k + 1].g), mix(stops[k].b, stops[k + 1].b)};
}

Picture Spectrogram(const Render& r, int width, int height, double seconds) {
  Picture p(width, height);
  // Only frames that were rendered and lie within `seconds` are mixed. Sound that cancels between
  // the channels (L = -R) mixes to zero and reads dark.
  Samples mono(std::min(r.Frames(), r.Seconds(seconds)));
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5 * (r.left[i] + r.right[i]);
  // The time axis spans the full requested seconds even when the render is shorter. Columns past
  // the render's end stop the loop and keep the background.
  const double frames = static_cast<double>(r.Seconds(seconds));
  // The Hann window's power sum: a full-scale sine's bin reads 0 dB.
  const double norm = (static_cast<double>(kFrame) / 4.0) * (static_cast<double>(kFrame) / 4.0);
  for (int x = 0; x < width; ++x) {
    // Column x starts at frames*x/width: with 480000 frames over 800 columns, a new spectrum
    // starts every 600 frames.
    const auto at = static_cast<std::size_t>(frames * x / width);
    if (at >= mono.size()) break;
    const std::vector<double> power = FramePower(mono, at, kFrame);
    for (int y = 0; y < height; ++y) {
      // Each row spans its own stretch of the log-frequency axis: the strongest bin in it.
      const double lo = kLowHz * std::pow(kHighHz / kLowHz, static_cast<double>(y) / height);
      const double hi = kLowHz * std::pow(kHighHz / kLowHz, static_cast<double>(y + 1) / height);
      // At 48 kHz with height 200, row 0 spans about 30 to 31 Hz, which is bins floor(1.28) = 1 to
      // ceil(1.32) = 2. Low rows therefore share bins and repeat colours, while high rows each
      // cover many bins. The max with k0 keeps at least one bin per row.
      auto k0 = static_cast<std::size_t>(std::floor(lo * kFrame / r.rate));
      auto k1 = std::max(k0, static_cast<std::size_t>(std::ceil(hi * kFrame / r.rate)));
      // When a row lies beyond the last bin, k1 is capped below k0, the loop runs zero times and
      // the row reads as silence.
      k1 = std::min(k1, power.size() - 1);
      double best = 0.0;
      for (std::size_t k = k0; k <= k1; ++k) best = std::max(best, power[k]);
      // The 1e-30 keeps an empty row's log finite (-300 dB, drawn black). Rows are flipped so that
      // low frequencies sit at the bottom.
      p.Set(x, height - 1 - y, HeatColour(10.0 * std::log10(best / norm + 1e-30)));
    }
  }
  return p;
}

}  // namespace mv7::factorycheck
