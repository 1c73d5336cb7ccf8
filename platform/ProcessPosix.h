// ProcessPosix: the real Process over flock(2), a Unix stream socket and the environment.
// A small listener thread accepts the later starts' connections; each "activate" request is
// posted to the user-interface loop, so the activation callback runs there. Tests:
// tests/platform/Process_test.cpp.
#pragma once

#include <atomic>
#include <filesystem>
#include <thread>

#include "platform/Process.h"
#include "platform/UiLoop.h"

namespace mv7::platform {

class ProcessPosix final : public Process {
 public:
  // `loop` runs the activation callbacks; it must outlive the claim.
  explicit ProcessPosix(UiLoop& loop);
  ~ProcessPosix() override;
  ProcessPosix(const ProcessPosix&) = delete;
  ProcessPosix& operator=(const ProcessPosix&) = delete;

  InstanceClaim ClaimSingleInstance(std::string_view name, std::function<void()> onActivate) override;
  void ReleaseSingleInstance() override;
  std::optional<std::string> GetEnv(std::string_view name) const override;
  std::uint64_t SteadyMilliseconds() const override;

  // Where the lock and the socket of `name` live (diagnostics and tests).
  static std::filesystem::path LockPath(std::string_view name);
  static std::filesystem::path SocketPath(std::string_view name);

 private:
  void Listen();  // the listener thread

  UiLoop& mLoop;
  std::function<void()> mOnActivate;
  int mLockFd = -1;
  int mListenFd = -1;
  int mWakeFds[2] = {-1, -1};
  std::filesystem::path mSocketPath;
  std::thread mListener;
};

}  // namespace mv7::platform
