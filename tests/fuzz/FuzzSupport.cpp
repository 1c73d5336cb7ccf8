/*
 * Shared fuzzing helpers: the environment isolated and removed at exit, a check that aborts with
 * its reason, parameter values read as raw bits or range-checked, sample bounds, and a rig that
 * resets the plug-in harness before use.
 */
#include "FuzzSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/TestEnv.h"
#include "plugin/PluginInstance.h"

namespace mv7::fuzz {

void IsolateEnvironment() {
  test::IsolateEnvironment();
  // The cleanup runs only at a normal exit; a run ended by Check's abort skips atexit handlers.
  std::atexit([] { test::RemoveEnvironment(); });
}

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
  std::abort();
}

std::vector<std::uint64_t> ParamBits(iplug::IPlugAPIBase& api) {
  std::vector<std::uint64_t> bits;
  for (int i = 0; i < api.NParams(); ++i) {
    const double v = api.ParamAt(i)->Value();
    std::uint64_t b = 0;
    // Copying bytes keeps the read defined, and 0.0 and -0.0 give different bits, so a sign change
    // counts as a difference.
    std::memcpy(&b, &v, sizeof b);
    bits.push_back(b);
  }
  return bits;
}

bool ParamsInRange(iplug::IPlugAPIBase& api) {
  for (int i = 0; i < api.NParams(); ++i) {
    const iplug::IParam& p = *api.ParamAt(i);
    const double v = p.Value();
    // A NaN fails every comparison, so only the isfinite test catches it.
    if (!std::isfinite(v) || v < p.MinValue() || v > p.MaxValue()) {
      std::fprintf(stderr, "parameter %d (%s) = %g outside %g..%g\n", i, p.Name(), v, p.MinValue(),
                   p.MaxValue());
      return false;
    }
  }
  return true;
}

bool Finite(const std::vector<double>& samples, double bound) {
  for (double s : samples) {
    // Without isfinite a NaN would pass, since NaN > bound is false.
    if (!std::isfinite(s) || std::fabs(s) > bound) return false;
  }
  return true;
}

MorvaRig::MorvaRig()
    : mHarness([](const iplug::InstanceInfo& info) { return plugin::CreatePluginInstance(info); }) {
  mHarness.Reset(48000.0, 64);
}

std::vector<std::uint8_t> MorvaRig::Saved() {
  ByteChunk chunk;
  // A failed save aborts the run rather than yielding an empty state.
  Check(M().SaveState(chunk), "SaveState succeeds");
  return std::vector<std::uint8_t>(chunk.Data(), chunk.Data() + chunk.Size());
}

std::vector<double> MorvaRig::Render(int blocks) {
  mHarness.ClearOutput();
  mHarness.RenderBlocks(blocks);
  std::vector<double> out = mHarness.Output(0);
  const std::vector<double>& right = mHarness.Output(1);
  // The right channel follows the left, so an output of 2n values holds n frames of each.
  out.insert(out.end(), right.begin(), right.end());
  return out;
}

}  // namespace mv7::fuzz
