// The processes a test starts (programs, Xvfb, jackd, the simulated unit, command-line tools),
// started so that none outlives the test process however it ends: each runs in a process group
// of its own (so its own children go with it), is told by the kernel to end when the test
// process dies (a crash or CTest's time-out included), and is killed at exit if still running
// (Xlib's default error handlers end a process through exit()). The test main also kills, after
// every test, what that test started and left running.
// Header-only; any thread may start a process, but the kernel's signal on death follows the
// starting thread: start long-lived processes from the test's own thread. Waits take their time
// from the test's (common/TestTime.h); the test main's watchdog prints the stacks of what is
// listed here (StartedProcesses) when a test runs out of time, so each may be traced by gdb.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/TestTime.h"

namespace mv7::test {

// A process started and not yet reaped: what it runs and where its output goes.
struct StartedProcess {
  pid_t pid;
  std::string program;
  std::string output;
};

namespace child_detail {

struct Registry {
  std::mutex mutex;
  std::vector<StartedProcess> started;
};

inline Registry& Children() {
  static Registry* registry = new Registry;  // never destroyed: atexit handlers still use it
  return *registry;
}

inline void KillGroup(pid_t pid) {
  ::kill(-pid, SIGKILL);  // the group: the process and whatever it started
  ::kill(pid, SIGKILL);
}

}  // namespace child_detail

// Kills every started process still running and reaps it. Run at exit and after each test.
inline void KillStartedProcesses() {
  auto& r = child_detail::Children();
  std::vector<StartedProcess> started;
  {
    std::lock_guard lock(r.mutex);
    started.swap(r.started);
  }
  for (const auto& p : started) {
    child_detail::KillGroup(p.pid);
    ::waitpid(p.pid, nullptr, 0);
  }
}

// The started processes still running (or not yet reaped).
inline std::vector<StartedProcess> StartedProcesses() {
  auto& r = child_detail::Children();
  std::lock_guard lock(r.mutex);
  return r.started;
}

// Takes a reaped process off the list, and kills what its group left behind (helpers it
// started); true when it was on the list.
inline bool ForgetProcess(pid_t pid) {
  auto& r = child_detail::Children();
  std::lock_guard lock(r.mutex);
  if (std::erase_if(r.started, [&](const StartedProcess& p) { return p.pid == pid; }) == 0) return false;
  ::kill(-pid, SIGKILL);
  return true;
}

struct SpawnOptions {
  std::filesystem::path output;  // standard error, and standard output unless stdoutToo is false
  std::filesystem::path input;   // standard input; /dev/null when empty
  bool stdoutToo = true;
  int signalOnDeath = SIGKILL;  // sent by the kernel when the test process dies
};

// Starts argv[0] (found on PATH when it has no slash); its pid, or -1.
inline pid_t StartProcess(const std::vector<std::string>& argv, const SpawnOptions& options) {
  static const bool atExit = (std::atexit(&KillStartedProcesses), true);
  (void)atExit;
  // Everything is made before fork: the child of a threaded process may only make plain calls.
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const std::string out = options.output.empty() ? std::string("/dev/null") : options.output.string();
  const std::string in = options.input.empty() ? std::string("/dev/null") : options.input.string();
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::setpgid(0, 0);
    ::prctl(PR_SET_PDEATHSIG, options.signalOnDeath);
    if (::getppid() != parent) ::_exit(127);               // the test process died before the line above
    ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);  // the watchdog's gdb is no ancestor
    const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (options.stdoutToo) ::dup2(o, STDOUT_FILENO);
    ::dup2(o, STDERR_FILENO);
    const int i = ::open(in.c_str(), O_RDONLY);
    ::dup2(i, STDIN_FILENO);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  if (pid < 0) return -1;
  ::setpgid(pid, pid);  // also here, so a kill of the group right after this cannot miss it
  auto& r = child_detail::Children();
  std::lock_guard lock(r.mutex);
  r.started.push_back({pid, argv.empty() ? std::string() : argv[0], out});
  return pid;
}

namespace child_detail {

inline int WaitForExitFor(pid_t pid, std::chrono::milliseconds timeout) {
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const pid_t got = ::waitpid(pid, &status, WNOHANG);
    if (got == pid) {
      ForgetProcess(pid);
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    if (got < 0) return -1;  // not ours, or reaped already
    if (std::chrono::steady_clock::now() > deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  KillGroup(pid);
  ::waitpid(pid, &status, 0);
  ForgetProcess(pid);
  return -1;
}

}  // namespace child_detail

// The exit code (128 + the signal for a killed process), or -1 when the process did not end
// within `timeoutMs` (and the test's time: common/TestTime.h); it and its group are then killed.
inline int WaitForExit(pid_t pid, int timeoutMs) {
  return child_detail::WaitForExitFor(pid, Within(std::chrono::milliseconds(timeoutMs)));
}

// The exit code when the process has ended (reaping it), or -1 while it runs.
inline int ExitCodeIfEnded(pid_t pid) {
  int status = 0;
  if (::waitpid(pid, &status, WNOHANG) != pid) return -1;
  ForgetProcess(pid);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Whether a started process is still on the list (not yet reaped).
inline bool IsStarted(pid_t pid) {
  auto& r = child_detail::Children();
  std::lock_guard lock(r.mutex);
  return std::any_of(r.started.begin(), r.started.end(),
                     [&](const StartedProcess& p) { return p.pid == pid; });
}

// Asks a process to end (SIGTERM), kills its group when it has not within `graceMs`; its exit
// code as WaitForExit gives it. Closing down, it may use the reserve the test's waits leave.
inline int StopProcess(pid_t pid, int graceMs) {
  if (pid <= 0) return -1;
  ::kill(pid, SIGTERM);
  const auto left = TimeLeft(std::chrono::seconds(1));
  std::chrono::milliseconds grace(graceMs);
  if (left) grace = std::min(grace, *left);
  return child_detail::WaitForExitFor(pid, grace);
}

// Kills a started process, and its group, that a failed assertion left behind.
struct ProgramGuard {
  pid_t pid;
  ~ProgramGuard() {
    if (pid <= 0 || !IsStarted(pid)) return;
    child_detail::KillGroup(pid);
    ::waitpid(pid, nullptr, 0);
    ForgetProcess(pid);
  }
};

}  // namespace mv7::test
