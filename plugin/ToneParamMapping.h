// One parameter into one tone part. The dispatch passes a part, the parameter's own index (so
// its normalised value maps back through its own range) and the upper part's index of that
// parameter (so one table serves both parts).
//
// SetPatchParam takes the patch block (octave, assign mode, hold, portamento, bend, aftertouch,
// LFO-2 and its sync). SetToneParam takes the 49 tone parameters and LFO-1 sync; most pass
// their real value straight to a part setter, while the envelope times, ENV-2 sustain and key
// follow, the VCF envelope amount, the random LFO-1 rate and the dynamics level go through
// measured calibration curves that give each knob its response. Envelope settings go straight
// to the envelope copies of all 32 voices; the filter copy of ENV-1 runs a slower attack.
//
// Runs wherever the dispatch applies changes (the audio thread while processing is active).
// No allocation; a curve lookup is a short linear search.
// Tests: tests/plugin/ToneMapping_test.cpp.
#pragma once

#include <span>

#include "dsp/voice/Choice.h"
#include "dsp/voice/ToneEngine.h"

namespace mv7::plugin {

// A piecewise-linear calibration curve: points with increasing inputs.
struct CurvePoint {
  double in;
  double out;
};

// Linear interpolation between the two points around u; u is held inside the curve's range.
double EvalCurve(std::span<const CurvePoint> curve, double u) noexcept;

// The curves, knob percent in (the dynamics level: its 0..1 value in), milliseconds, knob
// units of the filter, levels or hertz out.
std::span<const CurvePoint> AttackTimeCurve() noexcept;
std::span<const CurvePoint> DecayTimeCurve() noexcept;
std::span<const CurvePoint> ReleaseTimeCurve() noexcept;
std::span<const CurvePoint> Env1FilterAttackFactor() noexcept;
std::span<const CurvePoint> VcfEnvAmountCurve() noexcept;
std::span<const CurvePoint> Env2SustainCurve() noexcept;
std::span<const CurvePoint> Env2KeyFollowCurve() noexcept;
std::span<const CurvePoint> Lfo1RandomRateCurve() noexcept;
std::span<const CurvePoint> DynamicsLevelCurve() noexcept;

using dsp::RoundChoice;  // half away from zero; 0 for a value that is not finite
// Towards zero, for the settings read by truncation (key mode, split point, stereo mode, slot
// type, bypass); 0 for a value that is not finite (or beyond the int range).
int TruncateChoice(double value) noexcept;

// Patch-level parameter k (6..16, 185, 186; upper numbering) with normalised x into `part`.
// AssignMode is a plain store on the part. Any other k does nothing.
void SetPatchParam(dsp::ToneEngine& part, int paramIdx, int k, double x) noexcept;

// Tone parameter k (17..65, 181, 182; upper numbering) with normalised x into `part`.
// Any other k does nothing.
void SetToneParam(dsp::ToneEngine& part, int paramIdx, int k, double x) noexcept;

}  // namespace mv7::plugin
