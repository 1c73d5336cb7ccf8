// Helpers of the state tests: a plug-in with every parameter away from its default, and the
// positions of the string fields inside a saved chunk.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "plugin/Morva7.h"
#include "plugin/Morva7Fixture.h"
#include "plugin/StateChunk.h"

namespace mv7::test {

inline plugin::Morva7& M(PluginHarness& h) { return h.Plugin<plugin::Morva7>(); }

// Every parameter set to a random value it can hold; controller assignments to whole numbers
// -1..127 (the tail carries those of the sync settings as integers).
inline void RandomizeParams(PluginHarness& h, std::uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::uniform_int_distribution<int> cc(-1, 127);
  for (int i = 0; i < params::kNumParams; ++i) {
    iplug::IParam* p = h.Api().ParamAt(i);
    if (i >= params::kCcAssignBase)
      p->Set(cc(rng));
    else
      p->SetNormalized(unit(rng));
    h.Api().OnParamChange(i, ParamChangeSource::Preset);
  }
}

inline std::vector<double> ParamValues(PluginHarness& h) {
  std::vector<double> v;
  for (int i = 0; i < params::kNumParams; ++i) v.push_back(h.Api().ParamAt(i)->Value());
  return v;
}

// Where the four string fields of a chunk saved at `start` begin.
struct FieldPositions {
  int bank, in, out, tail, end;
};

inline FieldPositions FindFields(const ByteChunk& chunk, int start) {
  FieldPositions f{};
  f.bank = start + plugin::kStateValueBytes;
  int* next[] = {&f.in, &f.out, &f.tail, &f.end};
  int p = f.bank;
  for (int* n : next) {
    std::int32_t length = 0;
    chunk.Get(length, p);
    p += 4 + length;
    *n = p;
  }
  return f;
}

// Overwrites the int32 at `position`.
inline void PokeInt32(ByteChunk& chunk, int position, std::int32_t value) {
  ByteChunk copy;
  copy.PutBytes(chunk.Data(), position);
  copy.Put(value);
  copy.PutBytes(chunk.Data() + position + 4, chunk.Size() - position - 4);
  chunk = copy;
}

}  // namespace mv7::test
