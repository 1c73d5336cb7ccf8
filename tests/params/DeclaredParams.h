// A full set of declared parameters for the tests of this folder.
#pragma once

#include <vector>

#include "params/IParam.h"
#include "params/ParamDeclarations.h"
#include "params/ParamId.h"

namespace mv7::params::test {

inline std::vector<iplug::IParam>& DeclaredParams() {
  static std::vector<iplug::IParam> params = [] {
    std::vector<iplug::IParam> p(kNumParams);
    DeclareAllParams(p);
    return p;
  }();
  return params;
}

}  // namespace mv7::params::test
