/*
 * Keeps handed-over children in one shared list that a single worker thread polls every 5 ms,
 * ending and reaping each once it has ended or its deadline has passed. Hand adds an entry and
 * starts the worker when none runs. The worker stops, waking Drain, once the list is empty, and
 * the static Reaper's destructor joins it.
 */
#include "platform/ChildReaper.h"

#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ChildLink.h"
#include "support/Logger.h"

namespace mv7::platform {
namespace {

using Clock = std::chrono::steady_clock;

struct Entry {
  pid_t pid;
  Clock::time_point deadline;
  std::string name;
};

class Reaper {
 public:
  // Runs at static destruction; the worker returns only with the list empty, so this can wait out
  // the longest grace still left.
  ~Reaper() {
    std::thread thread;
    {
      std::lock_guard<std::mutex> hold(mLock);
      thread = std::move(mThread);
    }
    if (thread.joinable()) thread.join();
  }

  void Hand(pid_t pid, int graceMs, const std::string& name) {
    std::thread finished;
    {
      std::lock_guard<std::mutex> hold(mLock);
      // A graceMs of 0 puts the deadline at now, so the worker's first round kills the program and
      // its group.
      mEntries.push_back({pid, Clock::now() + std::chrono::milliseconds(graceMs), name});
      if (mRunning) return;
      finished = std::move(mThread);  // ended, or about to: joined below
      mRunning = true;
      mThread = std::thread([this] { Run(); });
    }
    if (finished.joinable()) finished.join();
  }

  void Drain() {
    std::unique_lock<std::mutex> hold(mLock);
    mEmpty.wait(hold, [this] { return mEntries.empty(); });
  }

  int Waiting() {
    std::lock_guard<std::mutex> hold(mLock);
    return static_cast<int>(mEntries.size());
  }

 private:
  // Reaps `e` once it ended or its time is up; false while it may still end by itself.
  static bool TryReap(const Entry& e) {
    // The zeroed info matters: with WNOHANG and nothing ended yet, waitid returns 0 and si_pid
    // does not match.
    siginfo_t info{};
    // WNOWAIT: unreaped, its group still bears its number when it is ended.
    const bool ended = ::waitid(P_PID, static_cast<id_t>(e.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
                       info.si_pid == e.pid;
    if (!ended && Clock::now() < e.deadline) return false;
    if (!ended) {
      Logger::Instance().Log("ChildLink: %s (pid %d) did not end: killed", e.name.c_str(),
                             static_cast<int>(e.pid));
      ::kill(e.pid, SIGKILL);
    }
    // A program that exited by itself keeps its group; one killed here, or killed or crashed
    // otherwise, has its whole group killed too.
    if (!ended || info.si_code != CLD_EXITED) ::kill(-e.pid, SIGKILL);
    int status = 0;
    while (::waitpid(e.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Logger::Instance().Log("ChildLink: %s (pid %d) %s", e.name.c_str(), static_cast<int>(e.pid),
                           DescribeExit(status).c_str());
    return true;
  }

  void Run() {
    while (true) {
      std::vector<Entry> entries;
      {
        std::lock_guard<std::mutex> hold(mLock);
        // Copied so the kills and the blocking waitpid run without the lock; entries handed in
        // meanwhile are not in `reaped` and stay for the next round.
        entries = mEntries;
      }
      std::vector<pid_t> reaped;
      for (const Entry& e : entries)
        if (TryReap(e)) reaped.push_back(e.pid);
      {
        std::lock_guard<std::mutex> hold(mLock);
        std::erase_if(mEntries, [&](const Entry& e) {
          for (pid_t p : reaped)
            if (p == e.pid) return true;
          return false;
        });
        // Clearing mRunning under the same lock as this check means a later Hand sees it false,
        // starts a fresh thread and joins this one.
        if (mEntries.empty()) {
          mRunning = false;
          mEmpty.notify_all();
          return;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::mutex mLock;
  std::condition_variable mEmpty;
  std::vector<Entry> mEntries;
  std::thread mThread;
  bool mRunning = false;
};

Reaper& TheReaper() {
  static Reaper reaper;
  return reaper;
}

}  // namespace

void ChildReaper::Hand(pid_t pid, int graceMs, const std::string& name) {
  if (pid > 0) TheReaper().Hand(pid, graceMs, name);
}

void ChildReaper::Drain() { TheReaper().Drain(); }

int ChildReaper::Waiting() { return TheReaper().Waiting(); }

}  // namespace mv7::platform
