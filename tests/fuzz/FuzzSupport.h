// What every fuzzing harness shares: an isolated environment (HOME, XDG_* and the temporary
// folder point at fresh folders, as in every test), a check that stops the run with its reason
// (libFuzzer then keeps the input as a crash), and a Morva7 driven block by block with its
// parameters and saved state at hand.
#pragma once

#include <cstdint>
#include <vector>

#include "plugin/Morva7.h"
#include "plugin/framework/ByteChunk.h"
#include "plugin/harness/PluginHarness.h"

namespace mv7::fuzz {

// Once, from LLVMFuzzerInitialize.
void IsolateEnvironment();

// Prints `what` and aborts when `ok` is false.
void Check(bool ok, const char* what);

// The parameters' values as bits (NaN compares equal to itself).
std::vector<std::uint64_t> ParamBits(iplug::IPlugAPIBase& api);
// Every parameter finite and within its range.
bool ParamsInRange(iplug::IPlugAPIBase& api);
// Finite and at most `bound` in magnitude.
bool Finite(const std::vector<double>& samples, double bound = 1e6);

class MorvaRig {
 public:
  MorvaRig();
  plugin::Morva7& M() { return mHarness.Plugin<plugin::Morva7>(); }
  test::PluginHarness& Harness() { return mHarness; }
  std::vector<std::uint8_t> Saved();
  // Renders `blocks` blocks and returns both channels, one after the other.
  std::vector<double> Render(int blocks = 1);

 private:
  test::PluginHarness mHarness;
};

}  // namespace mv7::fuzz
