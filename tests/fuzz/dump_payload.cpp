// A dump file sent to the unit: the bytes go through the restore path as the page hands them over
// (dumpMidFileStart), then a unit asks with an RQF and acknowledges every DAT. Either the payload
// is refused whole (an error at once, nothing armed, the RQF refused, not one DAT sent), or every
// message in it is whole and valid, and exactly its DATs go out, in order, byte for byte (the
// unit byte set to the RQF's), followed by the EOF and one "ok" report.
// Input: the payload (plain SysEx, or a MIDI file when it starts with "MThd").
#include <algorithm>

#include "LinkRig.h"
#include "mkslink/MksCodec.h"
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static LinkRig rig;
  rig.TakeSent();
  rig.Results();
  const bool smf = size >= 4 && std::equal(data, data + 4, "MThd");
  std::vector<Bytes> expected;
  const bool clean = !smf && CleanPlainPayload(data, size, expected);

  rig.Action({{"operation", "dumpMidFileStart"}, {"data", Base64Encode(data, size)}, {"datCount", 0}});
  std::vector<nlohmann::json> results = rig.Results();
  const bool armed = rig.M().FileDumpArmed();
  Check(armed == results.empty(), "a payload is armed, or refused at once");
  if (!armed) {
    Check(results.size() == 1 && results[0]["status"] == "error", "a refusal is one error");
  } else if (!smf) {
    Check(clean, "only a whole, valid payload is armed");
  }

  rig.Deliver(mv7::fuzz::FileHeader(0x41, kUnit));
  std::vector<Bytes> sent;
  results.clear();
  for (int round = 0; round < (armed ? 40 : 2) && results.empty(); ++round) {
    rig.Tick();
    for (Bytes& m : rig.TakeSent()) {
      if (m.size() > 2 && (m[2] == 0x42 || m[2] == 0x45)) rig.Deliver(mv7::fuzz::Short(0x43, kUnit));
      sent.push_back(std::move(m));
    }
    results = rig.Results();
  }
  if (!armed) {
    Check(sent == std::vector<Bytes>{mv7::fuzz::Short(0x4F, kUnit)},
          "a refused payload sends nothing; the RQF gets RJC");
    return 0;
  }
  Check(results.size() == 1 && results[0]["status"] == "ok", "an armed payload ends in one ok report");
  Check(!sent.empty() && sent.back() == mv7::fuzz::Short(0x45, kUnit), "the EOF ends the transfer");
  sent.pop_back();
  Check(sent.size() <= 16 && results[0]["datMessages"] == static_cast<int>(sent.size()),
        "every DAT is reported");
  for (std::size_t i = 0; i < sent.size(); ++i) {
    Check(ValidDat(sent[i].data(), sent[i].size()) && sent[i][3] == kUnit,
          "every DAT sent is whole and valid");
    if (!smf) {
      Bytes stored = expected[i];
      stored[3] = kUnit;
      Check(sent[i] == stored, "the payload's own DATs go out, in order");
    }
  }
  if (!smf) Check(sent.size() == expected.size(), "every DAT of the payload goes out");
  return 0;
}
