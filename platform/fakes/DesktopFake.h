// DesktopFake: the Desktop for tests. Records every address it is asked to open and answers as
// told (true unless SetAnswer(false)).
#pragma once

#include <string>
#include <vector>

#include "platform/Desktop.h"

namespace mv7::platform {

class DesktopFake final : public Desktop {
 public:
  bool OpenUri(const std::string& uri) override {
    mOpened.push_back(uri);
    return mAnswer;
  }
  void SetAnswer(bool answer) { mAnswer = answer; }
  const std::vector<std::string>& Opened() const { return mOpened; }

 private:
  std::vector<std::string> mOpened;
  bool mAnswer = true;
};

}  // namespace mv7::platform
