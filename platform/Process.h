// The process seam: what the standalone program asks of the system about itself: being the only
// running instance (and waking the running one when it is started again), the environment and a
// steady clock.
//
// Single instance: the first start of a program name holds an exclusive lock on a lock file and
// listens on a Unix socket, both in $XDG_RUNTIME_DIR (or the temporary folder, with the user id
// in the names). A later start that finds the lock taken connects to the socket, asks the running
// instance to come to the front, and reports that it should exit. The lock dies with its process,
// so a crashed instance never blocks the next start.
//
// Real implementation: ProcessPosix; fake for tests: fakes/ProcessFake (in-process: instances are
// objects, the environment a map, the clock manual). Crash reports are app/CrashHandler's, which
// works on POSIX signals directly. Tests: tests/platform/Process_test.cpp.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mv7::platform {

enum class InstanceClaim {
  kFirst,           // this process is the running instance
  kAnotherRunning,  // another instance runs (and was asked to come to the front)
};

class Process {
 public:
  virtual ~Process() = default;

  // User-interface thread, once. Claims `name` ("Morva-7", "Morva-7-FX"). When this is the first
  // instance, later starts make `onActivate` run on the user-interface loop until Release. When
  // the lock cannot be had at all (no writable folder), the process runs as the first (logged).
  virtual InstanceClaim ClaimSingleInstance(std::string_view name, std::function<void()> onActivate) = 0;
  // Gives the claim up (also done by the destructor); later starts become the first again.
  virtual void ReleaseSingleInstance() = 0;

  // Any thread.
  virtual std::optional<std::string> GetEnv(std::string_view name) const = 0;
  virtual std::uint64_t SteadyMilliseconds() const = 0;
};

}  // namespace mv7::platform
