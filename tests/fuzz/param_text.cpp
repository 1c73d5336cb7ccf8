// A typed parameter text, as a host passes it: ParseText gives a finite value in the
// parameter's range, and the text shown for that value reads back to a value shown the same.
// Input: the parameter index (16-bit, little-endian, taken modulo the count), then the text.
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzSupport.h"
#include "params/ParamDeclarations.h"
#include "vst3/HostParamText.h"

using mv7::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<iplug::IParam> params = [] {
    std::vector<iplug::IParam> p(static_cast<std::size_t>(mv7::params::kNumParams));
    mv7::params::DeclareAllParams(p);
    return p;
  }();
  if (size < 2) return 0;
  const int index = (data[0] | (data[1] << 8)) % mv7::params::kNumParams;
  const iplug::IParam& p = params[static_cast<std::size_t>(index)];
  const std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);
  const double value = iplug::ParseText(p, text);
  Check(std::isfinite(value) && value >= p.MinValue() && value <= p.MaxValue(), "a parsed value is in range");
  const std::string shown = iplug::FormatDisplayText(p, value, false);
  Check(shown.size() <= static_cast<std::size_t>(iplug::kMaxDisplayTextBytes), "a shown text fits");
  Check(iplug::FormatDisplayText(p, iplug::ParseText(p, shown), false) == shown, "a shown text reads back");
  return 0;
}
