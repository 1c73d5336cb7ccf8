// The VST 3 setState on hostile bytes: raw bytes, a valid envelope around any payload, and a
// forged header (any size and checksum) before any payload. Two twins get the same accepted
// states; a refused state changes nothing (the next saved state and the next block bit for bit
// as the twin's); an accepted one leaves every parameter in range and saves back to bytes that
// load and save again unchanged.
// Input: a mode byte (modulo 3), then for the forged header its size and checksum fields (8
// bytes), then the rest.
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "Vst3Rig.h"
#include "vst3/Vst3StateEnvelope.h"

using mv7::fuzz::Check;
using Steinberg::kResultOk;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv7::fuzz::IsolateEnvironment();
  if (const char* seed = std::getenv("MV7_FUZZ_WRITE_SEED")) {
    // Writes a valid input (the default state as saved, raw) for the committed corpus.
    std::vector<std::uint8_t> saved;
    Check(mv7::fuzz::MakeVst3Instance()->GetState(saved), "the state saves");
    std::ofstream out(seed, std::ios::binary);
    out.put('\0');
    out.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    std::exit(0);
  }
  return 0;
}

namespace {

std::vector<std::uint8_t> StateBytes(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return {};
  const int mode = data[0] % 3;
  ++data, --size;
  if (mode == 0) return std::vector<std::uint8_t>(data, data + size);
  if (mode == 1) {
    ByteChunk payload;
    payload.PutBytes(data, static_cast<int>(size));
    return mv7::vst3::WrapState(payload, 0x00010000);
  }
  ByteChunk empty;
  std::vector<std::uint8_t> bytes = mv7::vst3::WrapState(empty, 0x00010000);
  const std::size_t fields = size < 8 ? size : 8;
  std::memcpy(bytes.data() + 12, data, fields);  // payload size and checksum
  bytes.insert(bytes.end(), data + fields, data + size);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto a = mv7::fuzz::MakeVst3Instance();
  static auto b = mv7::fuzz::MakeVst3Instance();
  const std::vector<std::uint8_t> state = StateBytes(data, size);
  std::vector<std::uint8_t> before;
  Check(a->GetState(before), "the state saves");
  if (a->SetState(state) != kResultOk) {
    std::vector<std::uint8_t> after;
    Check(a->GetState(after) && after == before, "a refused state changes nothing");
  } else {
    Check(b->SetState(state) == kResultOk, "the twin takes it too");
    Check(mv7::fuzz::HostParamsInRange(*a), "an accepted state leaves every parameter in range");
    std::vector<std::uint8_t> saved, again;
    Check(a->GetState(saved), "the state saves");
    Check(a->SetState(saved) == kResultOk && b->SetState(saved) == kResultOk, "a saved state loads");
    Check(a->GetState(again) && again == saved, "a saved state saves back to the same bytes");
  }
  const auto outA = a->Render(mv7::fuzz::kVst3Block, mv7::fuzz::kVst3Block);
  const auto outB = b->Render(mv7::fuzz::kVst3Block, mv7::fuzz::kVst3Block);
  Check(mv7::fuzz::AllFinite(outA), "the next block is finite");
  Check(outA == outB, "the next block is the twin's");
  return 0;
}
