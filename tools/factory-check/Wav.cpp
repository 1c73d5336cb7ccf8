/*
 * Builds a 44-byte WAV header and the interleaved 16-bit samples in memory, then writes the bytes
 * in a single call.
 */
#include "tools/factory-check/Wav.h"

#include "support/FileIo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace mv7::factorycheck {

namespace {

// Lowest byte first: Put(out, 0x1234, 2) pushes 0x34, then 0x12.
void Put(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes) {
  for (int b = 0; b < bytes; ++b) out.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
}

}  // namespace

bool WriteWav(const std::filesystem::path& file, const Render& r, double seconds, std::string& error) {
  // The length is the shortest of the two channels and the requested span.
  const std::size_t frames = std::min({r.left.size(), r.right.size(), r.Seconds(seconds)});
  const auto rate = static_cast<std::uint32_t>(r.rate);
  // Four bytes per frame: two channels of two bytes each.
  const auto dataBytes = static_cast<std::uint32_t>(frames * 4);
  std::vector<std::uint8_t> out;
  out.reserve(44 + dataBytes);
  for (char c : std::string("RIFF")) out.push_back(static_cast<std::uint8_t>(c));
  // The RIFF size is the file size minus 8: the 36 header bytes after this field plus the data.
  Put(out, 36 + dataBytes, 4);
  for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<std::uint8_t>(c));
  Put(out, 16, 4);
  Put(out, 1, 2);  // PCM
  Put(out, 2, 2);
  Put(out, rate, 4);
  Put(out, rate * 4, 4);
  Put(out, 4, 2);
  Put(out, 16, 2);
  for (char c : std::string("data")) out.push_back(static_cast<std::uint8_t>(c));
  Put(out, dataBytes, 4);
  for (std::size_t i = 0; i < frames; ++i) {
    for (double v : {r.left[i], r.right[i]}) {
      // Non-finite samples become silence. Full scale maps to ±32767, so -1.0 gives -32767, never
      // -32768.
      const double held = std::isfinite(v) ? std::clamp(v, -1.0, 1.0) : 0.0;
      const auto s = static_cast<std::int16_t>(std::lround(held * 32767.0));
      Put(out, static_cast<std::uint16_t>(s), 2);
    }
  }
  return WriteFileBytes(file, out.data(), out.size(), error);
}

}  // namespace mv7::factorycheck
