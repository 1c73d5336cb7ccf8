#include "platform/ProcessPosix.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/Logger.h"

namespace mv7::platform {

namespace {

constexpr char kActivateRequest[] = "activate\n";
constexpr char kActivateReply[] = "ok\n";

// $XDG_RUNTIME_DIR is private to the user; the shared temporary folder needs the user id in the
// names so that two users never meet.
std::filesystem::path InstanceBase(std::string_view name) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode))
      return std::filesystem::path(runtime) / std::string(name);
  }
  return std::filesystem::path(Logger::TempFolder()) / (std::string(name) + "-" + std::to_string(::getuid()));
}

bool MakeAddress(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  const std::string s = path.string();
  if (s.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

// Waits up to `timeoutMs` for `fd` to become readable.
bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0;
  }
}

// Asks the instance listening on `path` to come to the front; true when it answered.
bool AskToFront(const std::filesystem::path& path) {
  sockaddr_un addr{};
  if (!MakeAddress(path, addr)) return false;
  // The running instance takes its lock a moment before it listens: try for about two seconds.
  for (int attempt = 0; attempt < 40; ++attempt) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
      bool answered = false;
      if (::send(fd, kActivateRequest, sizeof kActivateRequest - 1, MSG_NOSIGNAL) > 0 &&
          WaitReadable(fd, 2000)) {
        char reply[8] = {};
        answered = ::recv(fd, reply, sizeof reply - 1, 0) > 0;
      }
      ::close(fd);
      return answered;
    }
    ::close(fd);
    ::usleep(50 * 1000);
  }
  return false;
}

}  // namespace

ProcessPosix::ProcessPosix(UiLoop& loop) : mLoop(loop) {}

ProcessPosix::~ProcessPosix() { ReleaseSingleInstance(); }

std::filesystem::path ProcessPosix::LockPath(std::string_view name) {
  return InstanceBase(name).string() + ".lock";
}

std::filesystem::path ProcessPosix::SocketPath(std::string_view name) {
  return InstanceBase(name).string() + ".sock";
}

InstanceClaim ProcessPosix::ClaimSingleInstance(std::string_view name, std::function<void()> onActivate) {
  ReleaseSingleInstance();
  const std::filesystem::path lockPath = LockPath(name);
  const int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) {
    Logger::Instance().Log("SingleInstance: cannot open %s (%s); running without the single-instance guard",
                           lockPath.c_str(), std::strerror(errno));
    return InstanceClaim::kFirst;
  }
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(lockFd);
    if (err != EWOULDBLOCK) {
      Logger::Instance().Log("SingleInstance: cannot lock %s (%s); running without the single-instance guard",
                             lockPath.c_str(), std::strerror(err));
      return InstanceClaim::kFirst;
    }
    // Nothing is logged here: opening the log would set the running instance's log aside.
    AskToFront(SocketPath(name));
    return InstanceClaim::kAnotherRunning;
  }

  mLockFd = lockFd;
  mOnActivate = std::move(onActivate);
  mSocketPath = SocketPath(name);
  sockaddr_un addr{};
  const int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // The lock is ours, so a socket file left there belongs to a finished run.
  ::unlink(mSocketPath.c_str());
  if (listenFd < 0 || !MakeAddress(mSocketPath, addr) ||
      ::bind(listenFd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listenFd, 4) != 0 || ::pipe2(mWakeFds, O_CLOEXEC) != 0) {
    Logger::Instance().Log(
        "SingleInstance: cannot listen on %s (%s); later starts will exit without waking this one",
        mSocketPath.c_str(), std::strerror(errno));
    if (listenFd >= 0) ::close(listenFd);
    return InstanceClaim::kFirst;
  }
  mListenFd = listenFd;
  mListener = std::thread([this] { Listen(); });
  return InstanceClaim::kFirst;
}

void ProcessPosix::Listen() {
  for (;;) {
    pollfd fds[2] = {{mListenFd, POLLIN, 0}, {mWakeFds[0], POLLIN, 0}};
    const int r = ::poll(fds, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;  // released
    if (!(fds[0].revents & POLLIN)) continue;
    const int client = ::accept4(mListenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    char request[32] = {};
    // A client that connects and says nothing must not hold the listener for long.
    if (WaitReadable(client, 1000) && ::recv(client, request, sizeof request - 1, 0) > 0 &&
        std::strncmp(request, kActivateRequest, sizeof kActivateRequest - 1) == 0) {
      if (mOnActivate) mLoop.Post(mOnActivate);
      ::send(client, kActivateReply, sizeof kActivateReply - 1, MSG_NOSIGNAL);
    }
    ::close(client);
  }
}

void ProcessPosix::ReleaseSingleInstance() {
  if (mListener.joinable()) {
    const char wake = 1;
    [[maybe_unused]] const auto written = ::write(mWakeFds[1], &wake, 1);
    mListener.join();
  }
  for (int* fd : {&mListenFd, &mWakeFds[0], &mWakeFds[1]}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  if (mLockFd >= 0) {
    // Remove the socket while still holding the lock, so a new first instance never loses its own.
    ::unlink(mSocketPath.c_str());
    ::close(mLockFd);
    mLockFd = -1;
  }
  mOnActivate = nullptr;
}

std::optional<std::string> ProcessPosix::GetEnv(std::string_view name) const {
  const char* v = std::getenv(std::string(name).c_str());
  if (!v) return std::nullopt;
  return std::string(v);
}

std::uint64_t ProcessPosix::SteadyMilliseconds() const {
  return std::uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
}

}  // namespace mv7::platform
