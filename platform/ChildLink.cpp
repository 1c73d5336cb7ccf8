/*
 * Runs a program as a child process joined by a Unix socket pair, sends to it without blocking,
 * and reads what it sends back. Start spawns the program with its end of the pair on kProgramFd.
 * Send queues bytes that Flush drains with non-blocking sends, and a still-unsent message with the
 * same latestOnly key is replaced in place. mBroken marks a link that failed to write, hung,
 * overflowed, or whose child ended. Reap closes the socket and collects the child, while Release
 * hands a running child to ChildReaper.
 */
#include "platform/ChildLink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/ChildReaper.h"
#include "support/Logger.h"

namespace mv7::platform {
namespace {

// Pairs each init with its destroy, so every return path of Start frees the spawn actions and
// attributes.
struct SpawnSetup {
  posix_spawn_file_actions_t actions{};
  posix_spawnattr_t attr{};
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};

}  // namespace

std::string DescribeExit(int status) {
  if (WIFEXITED(status)) return "exited with " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "ended (status " + std::to_string(status) + ")";
}

ChildLink::~ChildLink() { Reap(); }

bool ChildLink::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment, std::string& reason) {
  if (mPid > 0) {
    reason = "already running";
    return false;
  }
  int sv[2] = {-1, -1};
  // SOCK_CLOEXEC keeps both ends out of any spawned program; the child receives its end only
  // through the dup2 action onto kProgramFd, which clears that flag.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
    reason = std::string("socketpair: ") + std::strerror(errno);
    return false;
  }
  // dup2 onto the same number would keep close-on-exec: the program's end must be another.
  int child = sv[1];
  if (child == kProgramFd) {
    child = ::fcntl(sv[1], F_DUPFD_CLOEXEC, kProgramFd + 1);
    ::close(sv[1]);
  }
  SpawnSetup setup;
  // The child's standard input reads /dev/null. Every inherited descriptor above kProgramFd is
  // closed.
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, child, kProgramFd);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, kProgramFd + 1);
  // Its own group (so it and its helpers can be ended together), default signal handling and
  // no blocked signals, whatever this process set for itself.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setpgroup(&setup.attr, 0);
  posix_spawnattr_setsigdefault(&setup.attr, &all);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  posix_spawnattr_setflags(&setup.attr,
                           POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  std::vector<std::string> argStore{program.string()};
  argStore.insert(argStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStore = environment;
  std::vector<char*> envp;
  for (std::string& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int error =
      ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), envp.data());
  ::close(child);
  if (error != 0) {
    ::close(sv[0]);
    reason = "cannot start " + program.string() + ": " + std::strerror(error);
    return false;
  }
  mPid = pid;
  mFd = sv[0];
  ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) | O_NONBLOCK);
  ClearQueue();
  mBroken = false;
  return true;
}

void ChildLink::Send(std::string bytes, std::string_view latestOnly) {
  if (mFd < 0 || mBroken) return;
  if (!latestOnly.empty()) {
    // Still waiting whole: the newer one takes its place.
    const auto waiting = mLatest.find(std::string(latestOnly));
    if (waiting != mLatest.end()) {
      const std::uint64_t index = waiting->second - mFirstSeq;
      // The entry's place is its sequence minus mFirstSeq: mFirstSeq 10 and a recorded 12 give
      // index 2. An entry already sent wraps to a huge index and fails the test. The front entry
      // is replaced only if none of its bytes went out.
      if (index < mQueue.size() && (index > 0 || mFrontSent == 0)) {
        mQueued -= mQueue[index].bytes.size();
        mQueued += bytes.size();
        mQueue[index].bytes = std::move(bytes);
        Flush();
        return;
      }
    }
    // Records the sequence number the entry about to be appended will carry.
    mLatest[std::string(latestOnly)] = mFirstSeq + mQueue.size();
  }
  // The stall clock starts when the queue goes from empty to waiting.
  if (mQueue.empty()) mStalledSince = std::chrono::steady_clock::now();
  mQueued += bytes.size();
  mQueue.push_back({std::string(latestOnly), std::move(bytes)});
  // A link that broke in Flush returns here without the overflow check.
  if (!Flush()) return;
  // Bytes still queued after a flush beyond kMaxPending mean the child is not reading.
  if (mQueued > kMaxPending) {
    Logger::Instance().Log("ChildLink: %s stopped reading (%zu bytes waiting)", mName.c_str(), mQueued);
    mBroken = true;
  }
}

bool ChildLink::Flush() {
  if (mFd < 0) return false;
  bool wrote = false;
  while (!mQueue.empty() && !mBroken) {
    const std::string& bytes = mQueue.front().bytes;
    const ssize_t n =
        ::send(mFd, bytes.data() + mFrontSent, bytes.size() - mFrontSent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      wrote = true;
      mFrontSent += static_cast<std::size_t>(n);
      // A partial send leaves the entry at the front, and the next send resumes at mFrontSent.
      if (mFrontSent < bytes.size()) continue;
      mQueued -= bytes.size();
      if (!mQueue.front().latestOnly.empty()) {
        const auto at = mLatest.find(mQueue.front().latestOnly);
        // The key is erased only while it still names this entry. A newer entry queued under the
        // same key while this one was partly sent keeps its record.
        if (at != mLatest.end() && at->second == mFirstSeq) mLatest.erase(at);
      }
      mQueue.pop_front();
      ++mFirstSeq;
      mFrontSent = 0;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      mBroken = true;
      break;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  if (wrote || mQueue.empty()) mStalledSince = now;
  // The link counts as hung when nothing at all was written for mHungMs while bytes waited.
  if (!mBroken && !mQueue.empty() && now - mStalledSince > std::chrono::milliseconds(mHungMs)) {
    Logger::Instance().Log("ChildLink: %s has read nothing for %d ms (%zu bytes waiting): hung",
                           mName.c_str(), mHungMs, mQueued);
    mBroken = true;
  }
  return !mBroken;
}

bool ChildLink::Read(const std::function<void(const char*, std::size_t)>& onBytes) {
  if (mFd < 0) return false;
  char buffer[64 * 1024];
  std::size_t taken = 0;
  // Caps how much one call takes, so bytes may still be waiting when it returns true.
  while (taken < kMaxReadPerCall) {
    const ssize_t n = ::read(mFd, buffer, sizeof buffer);
    if (n > 0) {
      onBytes(buffer, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
      // A short read means the socket is drained for now.
      if (static_cast<std::size_t>(n) < sizeof buffer) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      return false;  // the program closed its end: ended or crashed
    }
  }
  return true;
}

bool ChildLink::Ended() const {
  if (mPid <= 0) return false;
  siginfo_t info{};
  // WNOWAIT: the pid stays ours (a zombie) until Reap, so its group can still be named.
  return ::waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == mPid;
}

bool ChildLink::NoticeEnd() {
  // Reports the end once; after it sets mBroken, later calls return false.
  if (mBroken || !Ended()) return false;
  mBroken = true;
  return true;
}

void ChildLink::Poll(int ms) const {
  if (mFd < 0) return;
  // Waits up to ms for input, and for room to write only while bytes are queued.
  pollfd p{mFd, static_cast<short>(POLLIN | (mQueue.empty() ? 0 : POLLOUT)), 0};
  ::poll(&p, 1, ms);
}

void ChildLink::ClearQueue() {
  mQueue.clear();
  mLatest.clear();
  mQueued = 0;
  mFrontSent = 0;
}

void ChildLink::CloseSocket() {
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
  ClearQueue();
}

std::string ChildLink::Reap() {
  CloseSocket();
  if (mPid <= 0) return "not running";
  // Its end first, unreaped, so the group still bears its number when it is ended.
  bool ended = Ended();
  // Gives the child kExitWaitMs to end, checking every 2 ms.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitWaitMs);
  while (!ended && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ended = Ended();
  }
  if (!ended)
    Logger::Instance().Log("ChildLink: %s (pid %d) did not end: killed", mName.c_str(),
                           static_cast<int>(mPid));
  siginfo_t info{};
  // Reads the ended child's status without reaping it, so si_code tells a normal exit from a
  // signal.
  if (ended) ::waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT);
  // What is left of its group (a helper of a program that crashed or hung) goes with it; a
  // program that ended by itself lets its helpers end by themselves.
  if (!ended || info.si_code != CLD_EXITED) ::kill(-mPid, SIGKILL);
  // The child itself is also killed by its own pid.
  if (!ended) ::kill(mPid, SIGKILL);
  int status = 0;
  // Blocks until the child is collected, retrying when a signal interrupts the wait.
  while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
  }
  mPid = -1;
  mBroken = false;
  return DescribeExit(status);
}

std::string ChildLink::Release(int graceMs) {
  CloseSocket();
  if (mPid <= 0) return "not running";
  // One that already ended is reaped here and now: that never waits.
  if (Ended()) return Reap();
  const pid_t pid = mPid;
  // Clearing mPid makes this object's later Reap return at once; the pid now belongs to
  // ChildReaper.
  mPid = -1;
  mBroken = false;
  // With no grace, the group and the child are killed now and ChildReaper only collects them.
  if (graceMs <= 0) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
  }
  ChildReaper::Hand(pid, graceMs, mName);
  return graceMs <= 0 ? "killed" : "left to end within " + std::to_string(graceMs) + " ms";
}

}  // namespace mv7::platform
