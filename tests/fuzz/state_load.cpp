// Morva7::LoadState on any bytes from any start position. Two twins get the same accepted
// loads; a refused load changes nothing (parameters, the next saved state and the next block
// bit for bit as the twin's); an accepted one leaves every parameter finite and in range and
// saves back to bytes that load and save again unchanged.
// Input: a 16-bit start position (little-endian, signed), then the chunk.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "FuzzSupport.h"

using mv7::fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv7::fuzz::IsolateEnvironment();
  if (const char* seed = std::getenv("MV7_FUZZ_WRITE_SEED")) {
    // Writes a valid input (the default state, from position 0) for the committed corpus.
    mv7::fuzz::MorvaRig rig;
    const auto saved = rig.Saved();
    std::ofstream out(seed, std::ios::binary);
    out.write("\0\0", 2);
    out.write(reinterpret_cast<const char*>(saved.data()), static_cast<std::streamsize>(saved.size()));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mv7::fuzz::MorvaRig a, b;
  if (size < 2) return 0;
  std::int16_t start = 0;
  std::memcpy(&start, data, 2);
  ByteChunk chunk;
  chunk.PutBytes(data + 2, static_cast<int>(size - 2));

  const auto paramsBefore = mv7::fuzz::ParamBits(a.M());
  const auto savedBefore = a.Saved();
  const int result = a.M().LoadState(chunk, start);
  if (result < 0) {
    Check(mv7::fuzz::ParamBits(a.M()) == paramsBefore, "a refused load keeps every parameter");
    Check(a.Saved() == savedBefore, "a refused load keeps the saved state");
  } else {
    Check(result <= chunk.Size(), "an accepted load ends inside the chunk");
    Check(b.M().LoadState(chunk, start) == result, "the twin reads the same");
    Check(mv7::fuzz::ParamsInRange(a.M()), "an accepted load leaves every parameter in range");
    const auto saved = a.Saved();
    ByteChunk again;
    again.PutBytes(saved.data(), static_cast<int>(saved.size()));
    Check(a.M().LoadState(again, 0) == again.Size(), "the saved state loads whole");
    Check(a.Saved() == saved, "the saved state saves back to the same bytes");
    Check(b.M().LoadState(again, 0) == again.Size(), "the twin loads it too");
  }
  const auto outA = a.Render();
  const auto outB = b.Render();
  Check(mv7::fuzz::Finite(outA), "the next block is finite");
  Check(outA == outB, "the next block is the twin's");
  return 0;
}
