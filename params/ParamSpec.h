// The process-wide parameter table: per parameter its real range, default, whether it is
// stepped (and how many values it has), and the curve of its shape with its inverse. Built
// once, read-only afterwards, so the dispatch code can turn a stored value into engine units
// from any thread (the audio thread included) without touching the parameter objects.
// Tests: tests/params/ParamSpecTable_test.cpp.
#pragma once

#include <cstdint>

#include "params/ParamId.h"

namespace mv7::params {

// Normalised x -> real value of a shaped row, given the row's min and max.
using ParamCurveFn = double (*)(double x, double minValue, double maxValue);

struct ParamSpec {
  double minValue = 0.0;
  double maxValue = 0.0;
  double defaultValue = 0.0;
  bool isStepped = false;
  int32_t stepCount = 0;         // number of values of an enumerated parameter; 0 otherwise
  ParamCurveFn curve = nullptr;  // present exactly for the shaped parameters
  // The range and snapping the parameter object holds (its maximum is at least one step above
  // its minimum; an enumerated parameter runs 0..stepCount-1), and the inverse of the curve
  // (real -> normalised), for RealToNormalized.
  double heldMin = 0.0;
  double heldMax = 0.0;
  double snapStep = 0.0;           // values snap to multiples of it; 0: no snapping
  ParamCurveFn inverse = nullptr;  // present exactly when curve is
};

struct ParamSpecTable {
  ParamSpec rows[kNumParams];
  ParamSpec fallback;  // every field zero or absent
};

// Builds the table the first time; later calls do nothing. Safe from any thread.
void BuildParamSpecTable();

// The whole table (built on first use).
const ParamSpecTable& GetParamSpecTable();

// Row of index 0..377; any other index gives the all-zero fallback row.
const ParamSpec& GetParamSpec(int32_t index);

// Normalised x (limited to 0..1) -> real value of parameter `index`: a stepped row gives the
// rounded choice index, a shaped row its curve, any other min + x * (max - min). An index
// outside 0..377 gives 0; a NaN x gives the row's default, so it never reaches an engine.
// Any thread; no lock, no allocation.
double NormalizedToReal(int32_t index, double x);

// A stored real value -> its normalised form, bit for bit what the parameter object's
// NormalizeValue gives: snapped, limited to the held range, through the inverse curve (or
// linear), limited to 0..1. An index outside 0..377 gives 0; a NaN value is read as the default.
// Any thread; no lock, no allocation.
double RealToNormalized(int32_t index, double value);

}  // namespace mv7::params
