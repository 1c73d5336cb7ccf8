#include "common/Watchdog.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/ChildProcess.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"

namespace mv7::test {

namespace {

constexpr int kLogLines = 30;  // of each output and log

std::mutex gTestLock;
std::string gTest = "(before the first test)";

// Seconds before the limit the watchdog speaks: a fifth of the limit, from 8 to 30 s (gdb reads
// the symbols of several large binaries on a busy machine).
// (Never more than half a short limit.)
std::chrono::milliseconds Margin(std::chrono::milliseconds limit) {
  return std::min(std::clamp(limit / 5, std::chrono::milliseconds(8000), std::chrono::milliseconds(30000)),
                  limit / 2);
}

void Print(const std::string& text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string LastLines(const std::filesystem::path& file, int count) {
  std::ifstream in(file, std::ios::binary);
  std::deque<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
    if (static_cast<int>(lines.size()) > count) lines.pop_front();
  }
  std::string text;
  for (const auto& l : lines) text += "    " + l + "\n";
  return text;
}

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  for (std::size_t start = 0; start <= dirs.size();) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

// The other members of a process's group ("pid name, ..."): the helpers it started.
std::string GroupMembers(pid_t group) {
  std::string members;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || name[0] < '0' || name[0] > '9' || std::atoi(name.c_str()) == group) continue;
    const std::string stat = ReadFile(entry.path() / "stat");
    const auto open = stat.find('('), close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    int pgrp = 0, ppid = 0;
    char state = 0;
    if (std::sscanf(stat.c_str() + close + 1, " %c %d %d", &state, &ppid, &pgrp) != 3 || pgrp != group)
      continue;
    members += (members.empty() ? "" : ", ") + name + " " + stat.substr(open + 1, close - open - 1);
  }
  return members;
}

struct Trace {
  pid_t pid;
  std::string title;
  std::filesystem::path file;
  pid_t gdb = -1;
  bool done = false;
};

// gdb on every process at once, each into a file of its own, until `until`.
void TraceAll(std::vector<Trace>& traces, TestClock::time_point until) {
  const std::string gdb = FindOnPath("gdb");
  if (gdb.empty()) return;
  // A machine that lets a process be traced only by its ancestors is told that gdb may.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  for (auto& t : traces) {
    const std::string pid = std::to_string(t.pid);
    std::vector<const char*> argv = {gdb.c_str(),
                                     "-nx",
                                     "-batch",
                                     "-iex",
                                     "set debuginfod enabled off",
                                     "-p",
                                     pid.c_str(),
                                     "-ex",
                                     "thread apply all bt 30",
                                     nullptr};
    const int out = ::open(t.file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (out < 0) continue;
    t.gdb = ::fork();
    if (t.gdb == 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
      ::execv(argv[0], const_cast<char* const*>(argv.data()));
      ::_exit(127);
    }
    ::close(out);
  }
  for (bool waiting = true; waiting && TestClock::now() < until;) {
    waiting = false;
    for (auto& t : traces) {
      if (t.gdb <= 0 || t.done) continue;
      if (::waitpid(t.gdb, nullptr, WNOHANG) == t.gdb)
        t.done = true;
      else
        waiting = true;
    }
    if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  for (auto& t : traces) {
    if (t.gdb <= 0 || t.done) continue;
    ::kill(t.gdb, SIGKILL);
    ::waitpid(t.gdb, nullptr, 0);
  }
}

[[noreturn]] void Report(std::chrono::milliseconds limit, TestClock::time_point started,
                         TestClock::time_point firstAt) {
  const auto ran = std::chrono::duration_cast<std::chrono::seconds>(TestClock::now() - started);
  // Moved on by the waits for other runs on the machine, with CTest's limit.
  const auto waitedForOthers = std::chrono::duration_cast<std::chrono::seconds>(*WatchdogTime() - firstAt);
  limit += waitedForOthers;
  std::string test;
  {
    std::lock_guard hold(gTestLock);
    test = gTest;
  }
  Print("\n*** watchdog: " + test + " has run " + std::to_string(ran.count()) + " s of its " +
        std::to_string(limit.count() / 1000) + " s limit" +
        (waitedForOthers.count() > 0 ? " (" + std::to_string(waitedForOthers.count()) +
                                           " s of them waiting for other runs on the machine)"
                                     : std::string()) +
        "; the stacks of the test process and of the processes it started follow\n");

  std::vector<Trace> traces;
  const std::filesystem::path folder = MakeTempDir("watchdog");
  traces.push_back({::getpid(), "the test process", folder / "self.txt"});
  const std::vector<StartedProcess> children = StartedProcesses();
  for (const auto& p : children) {
    traces.push_back({p.pid, p.program, folder / ("pid-" + std::to_string(p.pid) + ".txt")});
  }
  // Done a few seconds before CTest's kill.
  TraceAll(traces, started + limit - std::chrono::seconds(3));
  for (const auto& t : traces) {
    std::string text = "*** stacks of " + t.title + " (pid " + std::to_string(t.pid) + ")";
    if (t.pid != ::getpid()) {
      const std::string members = GroupMembers(t.pid);
      if (!members.empty()) text += "; its group also holds " + members;
    }
    text += ":\n";
    if (t.gdb <= 0)
      text += "    (gdb did not run: is it installed?)\n";
    else if (!t.done)
      text += "    (gdb did not finish in time)\n";
    std::string trace = ReadFile(t.file);
    // Only the threads and their frames, not gdb's chatter about libraries.
    std::string kept;
    std::size_t at = 0;
    while (at < trace.size()) {
      std::size_t end = trace.find('\n', at);
      if (end == std::string::npos) end = trace.size();
      const std::string line = trace.substr(at, end - at);
      if (line.rfind("Thread ", 0) == 0 || line.rfind("#", 0) == 0 || line.rfind("    ", 0) == 0)
        kept += "    " + line + "\n";
      at = end + 1;
    }
    Print(text + (kept.empty() && t.done ? "    (no frames: " + LastLines(t.file, 3) + ")\n" : kept));
  }

  // What the processes and the test wrote last.
  std::vector<std::string> files;
  for (const auto& p : children)
    if (!p.output.empty() && p.output != "/dev/null") files.push_back(p.output);
  std::error_code ec;
  if (const char* tmp = std::getenv("TMPDIR")) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tmp, ec)) {
      if (entry.is_regular_file(ec) && entry.path().extension() == ".log") files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  files.erase(std::unique(files.begin(), files.end()), files.end());
  for (const auto& f : files) {
    if (std::filesystem::file_size(f, ec) == 0) continue;
    Print("*** last lines of " + f + ":\n" + LastLines(f, kLogLines));
  }
  Print("*** end of the watchdog's report\n[  FAILED  ] " + test + " (ended by the watchdog " +
        std::to_string((started + limit - TestClock::now()) / std::chrono::seconds(1)) +
        " s before its limit)\n");
  KillStartedProcesses();
  RemoveEnvironment();
  std::_Exit(1);
}

}  // namespace

void SetCurrentTest(const char* suite, const char* name) {
  std::lock_guard hold(gTestLock);
  gTest = std::string(suite) + "." + name;
}

void StartWatchdog() {
  // MV7_WATCHDOG_SPENT: seconds of the limit already gone at the start, under a CTest limit short
  // of MV7_TEST_TIMEOUT by as much. The watchdog's own test has the margin of a long limit that
  // way without idling through the rest of it.
  const char* spentText = std::getenv("MV7_WATCHDOG_SPENT");
  const double spentSeconds = spentText ? std::max(std::atof(spentText), 0.0) : 0.0;
  ::unsetenv("MV7_WATCHDOG_SPENT");
  const TestClock::time_point started =
      TestClock::now() - std::chrono::milliseconds(static_cast<long long>(spentSeconds * 1000));
  const char* text = std::getenv("MV7_TEST_TIMEOUT");
  const double seconds = text ? std::atof(text) : 0.0;
  // "<own seconds>[,<seconds it may also wait for other runs on the machine>]"
  const char* machine = text ? std::strchr(text, ',') : nullptr;
  const double machineSeconds = machine ? std::atof(machine + 1) : 0.0;
  ::unsetenv("MV7_TEST_TIMEOUT");
  if (seconds <= 0) return;
  if (machineSeconds > 0)
    SetMachineWait(std::chrono::milliseconds(static_cast<long long>(machineSeconds * 1000)));
  const auto limit = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  const TestClock::time_point at = started + limit - Margin(limit);
  SetWatchdogTime(at);
  std::thread([=] {
    // The time moves on while the test waits for other runs on the machine.
    for (auto now = TestClock::now(); now < *WatchdogTime(); now = TestClock::now())
      std::this_thread::sleep_until(std::min(*WatchdogTime(), now + std::chrono::seconds(1)));
    Report(limit, started, at);
  }).detach();
}

}  // namespace mv7::test
