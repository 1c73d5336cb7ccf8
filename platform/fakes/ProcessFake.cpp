#include "platform/fakes/ProcessFake.h"

namespace mv7::platform {

namespace {
// The names held by live fakes of this test process.
std::map<std::string, ProcessFake*>& Holders() {
  static std::map<std::string, ProcessFake*> holders;
  return holders;
}
}  // namespace

ProcessFake::~ProcessFake() { ReleaseSingleInstance(); }

InstanceClaim ProcessFake::ClaimSingleInstance(std::string_view name, std::function<void()> onActivate) {
  ReleaseSingleInstance();
  const std::string key(name);
  auto it = Holders().find(key);
  if (it != Holders().end()) {
    ProcessFake* holder = it->second;
    ++holder->mActivationRequests;
    if (holder->mOnActivate) holder->mOnActivate();
    return InstanceClaim::kAnotherRunning;
  }
  Holders()[key] = this;
  mClaimed = key;
  mOnActivate = std::move(onActivate);
  return InstanceClaim::kFirst;
}

void ProcessFake::ReleaseSingleInstance() {
  if (!mClaimed.empty()) Holders().erase(mClaimed);
  mClaimed.clear();
  mOnActivate = nullptr;
}

std::optional<std::string> ProcessFake::GetEnv(std::string_view name) const {
  auto it = mEnv.find(std::string(name));
  if (it == mEnv.end()) return std::nullopt;
  return it->second;
}

}  // namespace mv7::platform
