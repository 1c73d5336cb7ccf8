// A private X server for tests that need a display: starts Xvfb on a free display number (the
// server picks it and reports it through -displayfd, so parallel tests never race for one),
// points DISPLAY at it, and stops it when the object goes. Header-only; tests/platform/gtk and
// tests/app use it.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv7::test {

class XvfbServer {
 public:
  explicit XvfbServer(const char* screen = "1920x1080x24") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    mPid = ::fork();
    if (mPid == 0) {
      ::close(fds[0]);
      const int devNull = ::open("/dev/null", O_RDWR);
      ::dup2(devNull, STDIN_FILENO);
      ::dup2(devNull, STDOUT_FILENO);
      ::dup2(devNull, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen, "-nolisten", "tcp",
               "-noreset", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    for (int waited = 0; waited < 100 && mPid > 0; ++waited) {  // up to 10 s
      if (::poll(&p, 1, 100) <= 0) continue;
      char c;
      const ssize_t n = ::read(fds[0], &c, 1);
      if (n <= 0) break;
      if (c == '\n') {
        mDisplay = ":" + number;
        break;
      }
      number += c;
    }
    ::close(fds[0]);
    if (!mDisplay.empty()) {
      ::setenv("DISPLAY", mDisplay.c_str(), 1);
      ::unsetenv("WAYLAND_DISPLAY");
    }
  }
  ~XvfbServer() {
    if (mPid > 0) {
      ::kill(mPid, SIGTERM);
      int status = 0;
      ::waitpid(mPid, &status, 0);
    }
  }
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  bool Ok() const { return !mDisplay.empty(); }
  const std::string& Display() const { return mDisplay; }

 private:
  pid_t mPid = -1;
  std::string mDisplay;
};

}  // namespace mv7::test
