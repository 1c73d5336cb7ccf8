#include "vst3/EditorProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/Logger.h"

extern char** environ;

namespace mv7::vst3 {
namespace {

constexpr int kProgramFd = 3;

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

EditorProcess::~EditorProcess() { Stop(); }

bool EditorProcess::Start(const std::filesystem::path& program, const std::vector<std::string>& args,
                          std::string& reason) {
  if (mPid > 0) {
    reason = "already running";
    return false;
  }
  int sv[2] = {-1, -1};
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
  posix_spawn_file_actions_addopen(&setup.actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, child, kProgramFd);
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, kProgramFd + 1);
  // Its own group (so it and its helpers can be ended together), default signal handling and
  // no blocked signals, whatever the host set for itself.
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

  pid_t pid = -1;
  const int error = ::posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attr, argv.data(), environ);
  ::close(child);
  if (error != 0) {
    ::close(sv[0]);
    reason = "cannot start " + program.string() + ": " + std::strerror(error);
    return false;
  }
  mPid = pid;
  mFd = sv[0];
  ::fcntl(mFd, F_SETFL, ::fcntl(mFd, F_GETFL) | O_NONBLOCK);
  mPending.clear();
  mLines = LineBuffer();
  mBroken = false;
  return true;
}

void EditorProcess::Send(LinkVerb verb, const std::vector<std::string>& fields) {
  if (mFd < 0 || mBroken) return;
  mPending += EncodeLine(verb, fields);
  if (!Flush()) return;
  if (mPending.size() > kMaxPending) {
    Logger::Instance().Log("EditorProcess: the editor program stopped reading (%zu bytes waiting)",
                           mPending.size());
    mBroken = true;
  }
}

bool EditorProcess::Flush() {
  std::size_t done = 0;
  while (done < mPending.size()) {
    const ssize_t n =
        ::send(mFd, mPending.data() + done, mPending.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      mBroken = true;
      break;
    }
  }
  mPending.erase(0, done);
  return !mBroken;
}

bool EditorProcess::ReadSome(const std::function<void(const LinkMessage&)>& onMessage, bool* stopAt,
                             LinkVerb stopVerb, LinkMessage* stopped) {
  // Lines already here first (a wait may have left some).
  const auto drain = [&] {
    std::string line;
    while (!mBroken && !(stopAt && *stopAt) && mLines.Next(line)) {
      std::string reason;
      auto message = ParseLine(line, reason);
      if (!message) {
        Logger::Instance().Log("EditorProcess: refused a line from the editor program: %s", reason.c_str());
        mBroken = true;
        return;
      }
      if (stopAt && message->verb == stopVerb) {
        *stopAt = true;
        if (stopped) *stopped = std::move(*message);
        return;
      }
      if (onMessage) onMessage(*message);
      if (mFd < 0) return;  // stopped from inside the handler
    }
    if (!mBroken && mLines.Overflow()) {
      Logger::Instance().Log("EditorProcess: a line from the editor program is over %zu bytes", kMaxLinkLine);
      mBroken = true;
    }
  };
  drain();
  if (mFd < 0 || mBroken || (stopAt && *stopAt)) return !mBroken && mFd >= 0;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t n = ::read(mFd, buffer, sizeof buffer);
    if (n > 0) {
      mLines.Append(buffer, static_cast<std::size_t>(n));
      if (static_cast<std::size_t>(n) < sizeof buffer) break;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      break;
    } else {
      mBroken = true;  // the program closed its end: ended or crashed
      break;
    }
  }
  const bool ended = mBroken;
  mBroken = false;
  drain();  // what it said before it went still counts
  if (ended) mBroken = true;
  return !mBroken && mFd >= 0;
}

bool EditorProcess::Receive(const std::function<void(const LinkMessage&)>& onMessage) {
  if (mFd < 0 || mBroken) return false;
  Flush();
  return ReadSome(onMessage);
}

bool EditorProcess::WaitFor(LinkVerb verb, int timeoutMs, LinkMessage& out,
                            const std::function<void(const LinkMessage&)>& onMessage) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool found = false;
  while (mFd >= 0 && !mBroken) {
    Flush();
    if (!ReadSome(onMessage, &found, verb, &out) || found) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{mFd, static_cast<short>(POLLIN | (mPending.empty() ? 0 : POLLOUT)), 0};
    ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
  }
  return found;
}

void EditorProcess::CloseSocket() {
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
  mPending.clear();
}

bool EditorProcess::WaitExit(int ms, int& status) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (true) {
    const pid_t r = ::waitpid(mPid, &status, WNOHANG);
    if (r == mPid || (r < 0 && errno != EINTR)) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

std::string EditorProcess::Stop() {
  if (mPid <= 0) {
    CloseSocket();
    return "not running";
  }
  if (mFd >= 0 && !mBroken) {
    Send(LinkVerb::kClose);
    LinkMessage closed;
    WaitFor(LinkVerb::kClosed, kStopWaitMs, closed, [](const LinkMessage& m) {
      if (m.verb == LinkVerb::kLog && !m.fields.empty()) Logger::Instance().Log("%s", m.fields[0].c_str());
    });
  }
  return Reap();
}

std::string EditorProcess::Reap() {
  CloseSocket();
  if (mPid <= 0) return "not running";
  int status = 0;
  if (!WaitExit(kStopWaitMs, status)) {
    Logger::Instance().Log("EditorProcess: the editor program (pid %d) did not end: killed",
                           static_cast<int>(mPid));
    ::kill(-mPid, SIGKILL);
    ::kill(mPid, SIGKILL);
    while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
    }
  }
  mPid = -1;
  mBroken = false;
  return DescribeExit(status);
}

}  // namespace mv7::vst3
