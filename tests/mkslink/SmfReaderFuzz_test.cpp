// A seeded fuzz run, bounded in time, of the MIDI file reader and the payload preparation that
// uses it: dump files of 1 to 16 DATs, some spread over several tracks (read back in playing
// order before they are damaged), then with cut chunks, lengths past the end, long
// variable-length numbers and random bytes. Every outcome is a result or a clear error; nothing reads outside
// the data (the asan preset runs this too, and every input sits in a buffer of exactly its size).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>

#include "mkslink/DumpPayload.h"
#include "mkslink/MksCodec.h"
#include "mkslink/MksDumpMidiFile.h"

namespace mv7::mkslink {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes RandomDat(std::mt19937& rng) {
  Bytes d(kDatBytes, 0);
  d[0] = 0xF0, d[1] = 0x41, d[2] = 0x42, d[3] = 0x01, d[4] = 0x20, d[254] = 0xF7;
  for (int i = 0; i < kDatDataBytes; ++i)
    d[static_cast<std::size_t>(5 + i)] = static_cast<std::uint8_t>(rng() & 0x7F);
  d[253] = DatChecksum(d.data() + 5);
  return d;
}

// A file and the messages it holds in playing order: one track as the program writes it, or a
// format-1 file whose DATs are spread over up to four tracks at random times (a sequencer's).
struct Seed {
  Bytes file;
  Bytes messages;
};

Seed SeedFile(std::mt19937& rng) {
  const int dats = 1 + static_cast<int>(rng() % 16);
  std::vector<Bytes> all;
  for (int n = 0; n < dats; ++n) all.push_back(RandomDat(rng));
  if (rng() % 2 == 0) {
    Bytes dump;
    for (const Bytes& d : all) dump.insert(dump.end(), d.begin(), d.end());
    Bytes file = BuildDumpSmf(dump.data(), dump.size(), dats);
    return {file, ReadSmfSysEx(file.data(), file.size())};  // the WSF and EOF around the DATs
  }
  // Each DAT at a time (few distinct ones, so that ties are common) on a track; the order they
  // play in is by time, ties in track order, then in the track's own order.
  const int tracks = 1 + static_cast<int>(rng() % 4);
  struct Placed {
    std::uint32_t time;
    int track;
    int index;
  };
  std::vector<Placed> placed;
  for (int n = 0; n < dats; ++n)
    placed.push_back({static_cast<std::uint32_t>(rng() % 6) * 100, static_cast<int>(rng() % tracks), n});
  std::stable_sort(placed.begin(), placed.end(),
                   [](const Placed& a, const Placed& b) { return a.time < b.time; });
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(tracks), 0, 96};
  for (int t = 0; t < tracks; ++t) {
    Bytes track;
    std::uint32_t now = 0;
    for (const Placed& p : placed) {
      if (p.track != t) continue;
      const Bytes& d = all[static_cast<std::size_t>(p.index)];
      WriteVarLen(track, p.time - now);
      now = p.time;
      track.push_back(0xF0);
      WriteVarLen(track, static_cast<std::uint32_t>(d.size() - 1));
      track.insert(track.end(), d.begin() + 1, d.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    WriteBigEndian32(file, static_cast<std::uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.time != b.time ? a.time < b.time : a.track < b.track;
  });
  Bytes messages;
  for (const Placed& p : placed)
    messages.insert(messages.end(), all[static_cast<std::size_t>(p.index)].begin(),
                    all[static_cast<std::size_t>(p.index)].end());
  return {file, messages};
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
    const Seed seed = SeedFile(rng);
    ASSERT_EQ(ReadSmfSysEx(seed.file.data(), seed.file.size(), true), seed.messages);
    const Bytes f = Mutate(seed.file, rng);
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
    DumpPayload p, sent;
    std::string error;
    if (ReadDumpPayload(f, p, error)) {
      for (const DatFrameRef& r : p.frames) {
        ASSERT_LE(r.offset + r.length, p.bytes.size());
        ASSERT_TRUE(ParseHandshakeMessage(p.bytes.data() + r.offset, static_cast<int>(r.length)).ok);
      }
      // Sent whole, or short only with the confirmation of exactly its count.
      const int count = static_cast<int>(p.frames.size());
      const int confirmed = static_cast<int>(rng() % 17);
      ASSERT_EQ(PrepareDumpPayload(f, confirmed, sent, error), count == 16 || count == confirmed);
    } else {
      ASSERT_FALSE(error.empty());
      ASSERT_FALSE(PrepareDumpPayload(f, static_cast<int>(rng() % 17), sent, error));
    }
  }
  EXPECT_GT(runs, 500);
  EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace mv7::mkslink
