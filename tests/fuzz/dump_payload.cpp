// A dump file sent to the unit: the bytes go through the restore path as the page hands them over
// (dumpMidFileStart), then a unit asks with an RQF and acknowledges every DAT. Either the payload
// is refused whole (an error at once, nothing armed, the RQF refused, not one DAT sent), or every
// message in it is whole and valid, and exactly its DATs go out, in order, byte for byte (the
// unit byte set to the RQF's), followed by the EOF and one "ok" report. A payload of fewer than
// 16 DATs is refused until the request carries the user's confirmation of exactly that many.
// Input: the payload (plain SysEx, or a MIDI file when it starts with "MThd"), or "TRKS" and a
// description of a multi-track MIDI file the harness builds, knowing the order its DATs play in.
#include <algorithm>
#include <string>

#include "LinkRig.h"
#include "mkslink/DumpPayload.h"
#include "mkslink/MksCodec.h"
#include "mkslink/MksDumpMidiFile.h"
#include "support/Base64.h"

using mv7::fuzz::Check;
using mv7::fuzz::LinkRig;
using Bytes = LinkRig::Bytes;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv7::fuzz::IsolateEnvironment();
  return 0;
}

namespace {

constexpr std::uint8_t kUnit = 5;

bool ValidDat(const std::uint8_t* m, std::size_t length) {
  if (length != 255 || m[0] != 0xF0 || m[1] != 0x41 || m[2] != 0x42 || m[3] > 0x0F || m[254] != 0xF7)
    return false;
  int sum = 0;
  for (std::size_t i = 5; i < 254; ++i) {
    if (m[i] >= 0x80) return false;
    sum += m[i];
  }
  return sum % 128 == 0;
}

// Plain SysEx as a unit would take it: every byte in a whole F0 ... F7 message, each message a
// valid DAT or a short handshake message (6 or 13 bytes); the DATs in order.
bool CleanPlainPayload(const std::uint8_t* b, std::size_t size, std::vector<Bytes>& dats) {
  for (std::size_t i = 0; i < size;) {
    if (b[i] != 0xF0) return false;
    std::size_t end = i + 1;
    while (end < size && b[end] != 0xF7) {
      if (b[end] == 0xF0) return false;
      ++end;
    }
    if (end == size) return false;
    const std::size_t length = end - i + 1;
    if (ValidDat(b + i, length)) {
      dats.emplace_back(b + i, b + end + 1);
    } else if (!((length == 6 || length == 13) && b[i + 1] == 0x41 && b[i + 2] != 0x42)) {
      return false;
    }
    i = end + 1;
  }
  return true;
}

Bytes Dat(int index) {
  Bytes d = {0xF0, 0x41, 0x42, 0x00, 0x20};
  int sum = 0;
  for (int i = 0; i < 248; ++i) {
    d.push_back(static_cast<std::uint8_t>((i * 3 + index * 17) & 0x7F));
    sum += d.back();
  }
  d.push_back(static_cast<std::uint8_t>((128 - sum % 128) % 128));
  d.push_back(0xF7);
  return d;
}

// "TRKS", then a byte: the number of tracks (low two bits, plus one) and, with bit 7, a header
// that promises one track more than the file holds; then one byte a DAT (at most 16): its track
// (low two bits) and its time (the rest, times 40 ticks). The DATs play by time, ties in track
// order, each track in its own order. False for a file the reader must refuse.
bool BuildTracks(const std::uint8_t* b, std::size_t size, Bytes& file, std::vector<Bytes>& dats) {
  const int tracks = 1 + (size > 4 ? b[4] & 3 : 0);
  const bool promisesMore = size > 4 && (b[4] & 0x80);
  struct Placed {
    std::uint32_t time;
    int track;
    int index;
  };
  std::vector<Placed> placed;
  for (std::size_t i = 5; i < size && placed.size() < 16; ++i)
    placed.push_back(
        {static_cast<std::uint32_t>(b[i] >> 2) * 40, (b[i] & 3) % tracks, static_cast<int>(placed.size())});
  file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, static_cast<std::uint8_t>(tracks + (promisesMore ? 1 : 0)),
          0,   96};
  for (int t = 0; t < tracks; ++t) {
    Bytes track;
    std::uint32_t now = 0;
    for (const Placed& p : placed) {  // each track's DATs in time order
      if (p.track != t || p.time < now) continue;
      const Bytes d = Dat(p.index);
      mv7::mkslink::WriteVarLen(track, p.time - now);
      now = p.time;
      track.push_back(0xF0);
      mv7::mkslink::WriteVarLen(track, static_cast<std::uint32_t>(d.size() - 1));
      track.insert(track.end(), d.begin() + 1, d.end());
    }
    track.insert(track.end(), {0x00, 0xFF, 0x2F, 0x00});
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    mv7::mkslink::WriteBigEndian32(file, static_cast<std::uint32_t>(track.size()));
    file.insert(file.end(), track.begin(), track.end());
  }
  // A DAT that came earlier than one before it on its track was left out.
  std::vector<Placed> kept;
  for (int t = 0; t < tracks; ++t) {
    std::uint32_t now = 0;
    for (const Placed& p : placed)
      if (p.track == t && p.time >= now) kept.push_back(p), now = p.time;
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Placed& x, const Placed& y) {
    return x.time != y.time ? x.time < y.time : x.track < y.track;
  });
  for (const Placed& p : kept) dats.push_back(Dat(p.index));
  return !promisesMore;
}

void Start(LinkRig& rig, const Bytes& payload, int confirmed) {
  nlohmann::json request = {{"operation", "dumpMidFileStart"},
                            {"data", Base64Encode(payload.data(), payload.size())},
                            {"datCount", 0}};
  if (confirmed > 0) request["confirmedPartialDats"] = confirmed;
  rig.Action(request);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LinkRig rig;
  rig.TakeSent();
  rig.Results();
  // What the DATs must be when known: a plain payload's own, or the ones a built file plays.
  const bool built = size >= 4 && std::equal(data, data + 4, "TRKS");
  Bytes payload(data, data + size);
  std::vector<Bytes> expected;
  bool known = false, valid = false;  // valid: whole, and readable as far as the harness can tell
  if (built) {
    valid = BuildTracks(data, size, payload, expected) && !expected.empty();
    known = true;
  }
  const bool smf = !built && size >= 4 && std::equal(data, data + 4, "MThd");
  if (!built && !smf) {
    valid = CleanPlainPayload(data, size, expected) && !expected.empty() && expected.size() <= 16;
    known = true;
  }

  // First as sent without a confirmation: only a whole memory of 16 DATs is armed.
  Start(rig, payload, 0);
  std::vector<nlohmann::json> results = rig.Results();
  bool armed = rig.M().FileDumpArmed();
  Check(armed == results.empty(), "a payload is armed, or refused at once");
  if (!armed) Check(results.size() == 1 && results[0]["status"] == "error", "a refusal is one error");
  mv7::mkslink::DumpPayload read;
  std::string error;
  const bool readable = mv7::mkslink::ReadDumpPayload(payload, read, error);
  const int count = readable ? static_cast<int>(read.frames.size()) : 0;
  Check(!armed || count == 16, "only 16 DATs go out unconfirmed");
  if (built) Check(readable == valid, "a built file is read exactly when it is whole");
  if (!smf) Check(!readable || valid, "only a whole, valid payload is read");
  if (known && readable) Check(static_cast<std::size_t>(count) == expected.size(), "every DAT is read");
  if (!armed && readable && count < 16) {
    // A wrong count confirmed is refused too; the right one arms.
    Start(rig, payload, count + 1);
    Check(!rig.M().FileDumpArmed() && rig.Results().size() == 1,
          "a confirmation of another count is refused");
    Start(rig, payload, count);
    results = rig.Results();
    armed = rig.M().FileDumpArmed();
    Check(armed && results.empty(), "a confirmed partial restore is armed");
  }
  if (!readable) Check(!armed, "a payload the check refuses is never armed");

  rig.Deliver(mv7::fuzz::FileHeader(0x41, kUnit));
  std::vector<Bytes> sent;
  results.clear();
  for (int round = 0; round < (armed ? 40 : 2) && results.empty(); ++round) {
    rig.Tick();
    for (Bytes& m : rig.TakeSent()) {
      if (m.size() > 2 && (m[2] == 0x42 || m[2] == 0x45)) rig.Deliver(mv7::fuzz::Short(0x43, kUnit));
      sent.push_back(std::move(m));
    }
    // "dumpMidFileSending" says the file started going out; the transfer's end is the report after it.
    for (nlohmann::json& r : rig.Results())
      if (r.value("operation", "") != "dumpMidFileSending") results.push_back(std::move(r));
  }
  if (!armed) {
    Check(sent == std::vector<Bytes>{mv7::fuzz::Short(0x4F, kUnit)},
          "a refused payload sends nothing; the RQF gets RJC");
    return 0;
  }
  Check(results.size() == 1 && results[0]["status"] == "ok", "an armed payload ends in one ok report");
  Check(!sent.empty() && sent.back() == mv7::fuzz::Short(0x45, kUnit), "the EOF ends the transfer");
  sent.pop_back();
  Check(static_cast<int>(sent.size()) == count && results[0]["datMessages"] == count,
        "every DAT is reported");
  for (std::size_t i = 0; i < sent.size(); ++i) {
    Check(ValidDat(sent[i].data(), sent[i].size()) && sent[i][3] == kUnit,
          "every DAT sent is whole and valid");
    if (known) {
      Bytes stored = expected[i];
      stored[3] = kUnit;
      Check(sent[i] == stored, "the payload's own DATs go out, in the order the file plays them");
    }
  }
  return 0;
}
