// A seeded fuzz run, bounded in time, of the MIDI file reader and the payload preparation that
// uses it: dump files with cut chunks, lengths past the end, long variable-length numbers and
// random bytes. Every outcome is a result or a clear error; nothing reads outside the data (the
// asan preset runs this too, and every input sits in a buffer of exactly its size).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <random>

#include "mkslink/DumpPayload.h"
#include "mkslink/MksCodec.h"
#include "mkslink/MksDumpMidiFile.h"

namespace mv7::mkslink {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes SeedFile(std::mt19937& rng) {
  Bytes dump;
  const int dats = 1 + static_cast<int>(rng() % 3);
  for (int n = 0; n < dats; ++n) {
    Bytes d(kDatBytes, 0);
    d[0] = 0xF0, d[1] = 0x41, d[2] = 0x42, d[3] = 0x01, d[4] = 0x20, d[254] = 0xF7;
    for (int i = 0; i < kDatDataBytes; ++i)
      d[static_cast<std::size_t>(5 + i)] = static_cast<std::uint8_t>(rng() & 0x7F);
    d[253] = DatChecksum(d.data() + 5);
    dump.insert(dump.end(), d.begin(), d.end());
  }
  return BuildDumpSmf(dump.data(), dump.size(), dats);
}

Bytes Mutate(Bytes f, std::mt19937& rng) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits && !f.empty(); ++e) {
    const std::size_t at = rng() % f.size();
    switch (rng() % 6) {
      case 0:  // any byte
        f[at] = static_cast<std::uint8_t>(rng());
        break;
      case 1:  // cut
        f.resize(at);
        break;
      case 2:  // a chunk length far past the end
        if (f.size() >= 22) f[18 + rng() % 4] = static_cast<std::uint8_t>(rng());
        break;
      case 3:  // a long run of continuation bytes where a number is read
        f.insert(f.begin() + static_cast<long>(at), 1 + rng() % 8,
                 static_cast<std::uint8_t>(0x80 | (rng() & 0x7F)));
        break;
      case 4:  // bytes removed from the middle
        f.erase(f.begin() + static_cast<long>(at),
                f.begin() + static_cast<long>(std::min(f.size(), at + 1 + rng() % 16)));
        break;
      default:  // a status byte put in
        f.insert(f.begin() + static_cast<long>(at), static_cast<std::uint8_t>(0x80 | rng()));
        break;
    }
  }
  return f;
}

TEST(SmfReaderFuzz, DamagedFilesGiveResultsOrClearErrors) {
  std::mt19937 rng(0x5EEDu);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  int runs = 0, refused = 0;
  for (; runs < 200000 && std::chrono::steady_clock::now() < deadline; ++runs) {
    const Bytes f = Mutate(SeedFile(rng), rng);
    auto exact = std::make_unique<std::uint8_t[]>(f.size());  // a read past the end is caught
    std::copy(f.begin(), f.end(), exact.get());
    try {
      const Bytes messages = ReadSmfSysEx(exact.get(), f.size());
      ASSERT_LE(messages.size(), 2 * f.size());
      if (!messages.empty()) {
        ASSERT_EQ(messages.front(), 0xF0);
        ASSERT_EQ(messages.back(), 0xF7);
      }
    } catch (const SmfError& e) {
      ++refused;
      ASSERT_NE(std::string(e.what()).size(), 0u);
    }
    DumpPayload p;
    std::string error;
    if (PrepareDumpPayload(f, p, error)) {
      for (const DatFrameRef& r : p.frames) {
        ASSERT_LE(r.offset + r.length, p.bytes.size());
        ASSERT_TRUE(ParseHandshakeMessage(p.bytes.data() + r.offset, static_cast<int>(r.length)).ok);
      }
    } else {
      ASSERT_FALSE(error.empty());
    }
  }
  EXPECT_GT(runs, 500);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace mv7::mkslink
