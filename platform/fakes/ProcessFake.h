// ProcessFake: an in-process Process for tests. Instances of a program are ProcessFake objects:
// the first to claim a name holds it until it releases it or goes; a later claim of the same
// name runs the holder's activation callback at once (the test plays the user-interface loop)
// and reports kAnotherRunning. The environment is a map, the clock moves when told.
#pragma once

#include <map>
#include <string>

#include "platform/Process.h"

namespace mv7::platform {

class ProcessFake final : public Process {
 public:
  ProcessFake() = default;
  ~ProcessFake() override;
  ProcessFake(const ProcessFake&) = delete;
  ProcessFake& operator=(const ProcessFake&) = delete;

  InstanceClaim ClaimSingleInstance(std::string_view name, std::function<void()> onActivate) override;
  void ReleaseSingleInstance() override;
  std::optional<std::string> GetEnv(std::string_view name) const override;
  std::uint64_t SteadyMilliseconds() const override { return mNowMs; }

  void SetEnv(const std::string& name, const std::string& value) { mEnv[name] = value; }
  void AdvanceMs(std::uint64_t ms) { mNowMs += ms; }
  // How often this instance was asked to come to the front.
  int ActivationRequests() const { return mActivationRequests; }

 private:
  std::string mClaimed;
  std::function<void()> mOnActivate;
  std::map<std::string, std::string> mEnv;
  std::uint64_t mNowMs = 0;
  int mActivationRequests = 0;
};

}  // namespace mv7::platform
