#include "dsp/voice/LadderTables.h"

#include "dsp/voice/LadderLanes.h"

namespace mv7::dsp::ladder {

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
  // The filter's own arithmetic (it takes log2 once for the taper and the level); a NaN reads
  // as "at or below 200 Hz".
  if (!(hz > 200.0)) return kLevelDb.front();
  return SelfOscillationDb<lanes::L1>(hz, lanes::Log2<lanes::L1>(hz)).v;
}

}  // namespace mv7::dsp::ladder
