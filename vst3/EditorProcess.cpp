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
#include <string_view>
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

bool Kept(std::string_view entry) {
  const std::string_view name = entry.substr(0, entry.find('='));
  static constexpr std::string_view kNames[] = {
      // the display and the session
      "DISPLAY", "XAUTHORITY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
      // who and where
      "HOME", "USER", "LOGNAME", "PATH", "SHELL", "TMPDIR", "TEMP", "TMP",
      // language and time
      "LANG", "LANGUAGE", "TZ",
      // the user's own scale and input method
      "GDK_SCALE", "GDK_DPI_SCALE", "GTK_IM_MODULE", "XMODIFIERS",
      // GLib's own diagnostics, when the user asked for them
      "G_DEBUG", "G_MESSAGES_DEBUG"};
  for (const std::string_view kept : kNames)
    if (name == kept) return true;
  // The XDG folders and session, the locale's parts, and this program's own settings.
  for (const std::string_view prefix : {"XDG_", "LC_", "MV7_"})
    if (name.substr(0, prefix.size()) == prefix) return true;
  return false;
}

}  // namespace

std::vector<std::string> EditorEnvironment(const char* const* env) {
  std::vector<std::string> kept;
  for (; env && *env; ++env)
    if (Kept(*env)) kept.emplace_back(*env);
  return kept;
}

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

  std::vector<std::string> envStore = EditorEnvironment(environ);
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
  mLines = LineBuffer();
  mBroken = false;
  return true;
}

void EditorProcess::Send(LinkVerb verb, const std::vector<std::string>& fields, std::string_view latestOnly) {
  if (mFd < 0 || mBroken) return;
  std::string line = EncodeLine(verb, fields);
  if (!latestOnly.empty()) {
    // Still waiting whole: the newer one takes its place.
    const auto waiting = mLatest.find(std::string(latestOnly));
    if (waiting != mLatest.end()) {
      const std::uint64_t index = waiting->second - mFirstSeq;
      if (index < mQueue.size() && (index > 0 || mFrontSent == 0)) {
        mQueued -= mQueue[index].line.size();
        mQueued += line.size();
        mQueue[index].line = std::move(line);
        Flush();
        return;
      }
    }
    mLatest[std::string(latestOnly)] = mFirstSeq + mQueue.size();
  }
  if (mQueue.empty()) mStalledSince = std::chrono::steady_clock::now();
  mQueued += line.size();
  mQueue.push_back({std::string(latestOnly), std::move(line)});
  if (!Flush()) return;
  if (mQueued > kMaxPending) {
    Logger::Instance().Log("EditorProcess: the editor program stopped reading (%zu bytes waiting)", mQueued);
    mBroken = true;
  }
}

bool EditorProcess::Flush() {
  bool wrote = false;
  while (!mQueue.empty()) {
    const std::string& line = mQueue.front().line;
    const ssize_t n =
        ::send(mFd, line.data() + mFrontSent, line.size() - mFrontSent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      wrote = true;
      mFrontSent += static_cast<std::size_t>(n);
      if (mFrontSent < line.size()) continue;
      mQueued -= line.size();
      if (!mQueue.front().latestOnly.empty()) {
        const auto at = mLatest.find(mQueue.front().latestOnly);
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
  if (!mBroken && !mQueue.empty() && now - mStalledSince > std::chrono::milliseconds(kHungMs)) {
    Logger::Instance().Log(
        "EditorProcess: the editor program has read nothing for %d s (%zu bytes waiting): hung",
        kHungMs / 1000, mQueued);
    mBroken = true;
  }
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
  std::size_t taken = 0;
  while (taken < kMaxReadPerCall) {
    const ssize_t n = ::read(mFd, buffer, sizeof buffer);
    if (n > 0) {
      mLines.Append(buffer, static_cast<std::size_t>(n));
      taken += static_cast<std::size_t>(n);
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
  if (!ReadSome(onMessage)) return false;
  return !NoticeEnd();
}

bool EditorProcess::Ended() const {
  if (mPid <= 0) return false;
  siginfo_t info{};
  // WNOWAIT: the pid stays ours (a zombie) until Reap, so its group can still be named.
  return ::waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == mPid;
}

bool EditorProcess::NoticeEnd() {
  if (mBroken || !Ended()) return false;
  // A descendant that kept the socket would hide the end from the socket alone.
  mBroken = true;
  return true;
}

bool EditorProcess::WaitFor(LinkVerb verb, int timeoutMs, LinkMessage& out,
                            const std::function<void(const LinkMessage&)>& onMessage) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool found = false;
  while (mFd >= 0 && !mBroken) {
    Flush();
    if (!ReadSome(onMessage, &found, verb, &out) || found || NoticeEnd()) break;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{mFd, static_cast<short>(POLLIN | (mQueue.empty() ? 0 : POLLOUT)), 0};
    ::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 100)));
  }
  return found;
}

void EditorProcess::ClearQueue() {
  mQueue.clear();
  mLatest.clear();
  mQueued = 0;
  mFrontSent = 0;
}

void EditorProcess::CloseSocket() {
  if (mFd >= 0) ::close(mFd);
  mFd = -1;
  ClearQueue();
}

std::string EditorProcess::Stop() {
  if (mPid <= 0) {
    CloseSocket();
    return "not running";
  }
  // A broken link carries no answer: no wait for one.
  if (mFd >= 0 && !mBroken && !NoticeEnd()) {
    Send(LinkVerb::kClose);
    LinkMessage closed;
    WaitFor(LinkVerb::kClosed, kCloseWaitMs, closed, [](const LinkMessage& m) {
      if (m.verb == LinkVerb::kLog && !m.fields.empty()) Logger::Instance().Log("%s", m.fields[0].c_str());
    });
  }
  return Reap();
}

std::string EditorProcess::Reap() {
  CloseSocket();
  if (mPid <= 0) return "not running";
  // Its end first, unreaped, so the group still bears its number when it is ended.
  bool ended = Ended();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitWaitMs);
  while (!ended && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ended = Ended();
  }
  if (!ended)
    Logger::Instance().Log("EditorProcess: the editor program (pid %d) did not end: killed",
                           static_cast<int>(mPid));
  siginfo_t info{};
  if (ended) ::waitid(P_PID, static_cast<id_t>(mPid), &info, WEXITED | WNOHANG | WNOWAIT);
  // What is left of its group (a helper of a program that crashed or hung) goes with it; a
  // program that ended by itself lets its helpers end by themselves.
  if (!ended || info.si_code != CLD_EXITED) ::kill(-mPid, SIGKILL);
  if (!ended) ::kill(mPid, SIGKILL);
  int status = 0;
  while (::waitpid(mPid, &status, 0) < 0 && errno == EINTR) {
  }
  mPid = -1;
  mBroken = false;
  return DescribeExit(status);
}

}  // namespace mv7::vst3
