#include "dsp/voice/LadderTables.h"

#include <cmath>

namespace mv7::dsp::ladder {
namespace {

struct LevelPoint {
  double log2Hz;
  double db;
};

// (cutoff Hz, dB); log2 folded at compile time so the audio path only takes log2 of the input.
constexpr std::array<LevelPoint, 11> kLevelTable = {{
    {__builtin_log2(200.0), 2.5},
    {__builtin_log2(530.0), 4.0},
    {__builtin_log2(1300.0), 4.8},
    {__builtin_log2(2000.0), 6.0},
    {__builtin_log2(3300.0), 7.0},
    {__builtin_log2(5000.0), 6.0},
    {__builtin_log2(8000.0), 3.0},
    {__builtin_log2(12000.0), 0.5},
    {__builtin_log2(16000.0), 0.0},
    {__builtin_log2(22000.0), -10.0},
    {__builtin_log2(30000.0), -18.0},
}};

}  // namespace

double ResonanceLookup(const std::array<double, kResonanceSteps + 1>& table, double r) noexcept {
  if (!(r > 0.0)) return table.front();  // also NaN
  if (r >= 1.0) return table.back();
  const double pos = r * kResonanceSteps;
  int i = static_cast<int>(pos);
  if (i >= kResonanceSteps) i = kResonanceSteps - 1;
  const double frac = pos - i;
  return table[i] + (table[i + 1] - table[i]) * frac;
}

double SelfOscillationLevelDb(double hz) noexcept {
  if (!(hz > 200.0)) return kLevelTable.front().db;
  if (hz >= 30000.0) return kLevelTable.back().db;
  const double l = std::log2(hz);
  std::size_t i = 1;
  while (i + 1 < kLevelTable.size() && kLevelTable[i].log2Hz < l) ++i;
  const LevelPoint& a = kLevelTable[i - 1];
  const LevelPoint& b = kLevelTable[i];
  return a.db + (b.db - a.db) * (l - a.log2Hz) / (b.log2Hz - a.log2Hz);
}

}  // namespace mv7::dsp::ladder
