// A private X server for tests that need a display: starts Xvfb on a free display number (the
// server picks it and reports it through -displayfd, so parallel tests never race for one),
// points DISPLAY at it, and stops it when the object goes (or the test process dies). Header-only;
// tests/platform/gtk and tests/app use it.
#pragma once

#include <csignal>
#include <cstdlib>
#include <string>

#include <poll.h>
#include <unistd.h>

#include "common/ChildProcess.h"
#include "common/TestTime.h"

namespace mv7::test {

class XvfbServer {
 public:
  explicit XvfbServer(const char* screen = "1920x1080x24") {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    mPid = StartProcess({"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"},
                        {{}, {}, true, SIGTERM});
    ::close(fds[1]);
    std::string number;
    pollfd p{fds[0], POLLIN, 0};
    const auto deadline = TestClock::now() + Within(std::chrono::seconds(30));  // a loaded machine
    while (mPid > 0 && TestClock::now() < deadline) {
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
    if (mPid > 0) StopProcess(mPid, 10000);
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
