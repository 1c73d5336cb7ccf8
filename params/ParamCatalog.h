// One descriptor per parameter: everything a declaration needs (name, group, kind, range,
// default, step, label, shape, flags, unit, choice texts). The parameter table and the
// declarations are both built from it, so the two can never disagree.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "params/ParamShapes.h"

namespace mv7::params {

enum class ParamKind { Float, Gain, Enum };

struct ParamDescriptor {
  std::string name;
  std::string group;
  ParamKind kind = ParamKind::Float;
  double minValue = 0.0;
  double maxValue = 1.0;
  double defaultValue = 0.0;
  double step = 0.001;
  const char* label = "";
  bool shaped = false;
  ShapeId shape = ShapeId::Balance;  // meaningful only when shaped
  int32_t flags = 0;
  int32_t unit = 21;
  std::span<const char* const> texts;  // one per value of an enumerated parameter
  bool syncDivision = false;           // declared through DeclareSyncDivParam
};

// The descriptor of index 0..377 (built once, on first use; any thread).
// Index outside 0..377: an empty float descriptor.
const ParamDescriptor& GetParamDescriptor(int index);

// A tone parameter by offset 0..48, with its name and group before the part word is added.
const ParamDescriptor& GetToneDescriptor(int offset);

}  // namespace mv7::params
