// Morva7::ApplyStateJsonTail on any text: every parameter finite and in range afterwards, and
// the tail written then reads back to itself.
#include <string>
#include <string_view>

#include "FuzzSupport.h"

using mv7::fuzz::Check;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv7::fuzz::IsolateEnvironment();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static mv7::fuzz::MorvaRig rig;
  rig.M().ApplyStateJsonTail(std::string_view(reinterpret_cast<const char*>(data), size));
  Check(mv7::fuzz::ParamsInRange(rig.M()), "every parameter in range after a tail");
  const std::string tail = rig.M().WriteStateJsonTail();
  const auto params = mv7::fuzz::ParamBits(rig.M());
  rig.M().ApplyStateJsonTail(tail);
  Check(rig.M().WriteStateJsonTail() == tail, "a written tail reads back to itself");
  Check(mv7::fuzz::ParamBits(rig.M()) == params, "a written tail restores the same values");
  return 0;
}
