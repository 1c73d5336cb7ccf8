// For tests that run one of the programs (or another tool) as a process of its own under their
// X server: reading a file whole, a PNG's size, starting a process with its output in a file,
// waiting for it within a limit (common/ChildProcess.h kills what a failed test left behind),
// and finding a window by name while windows come and go.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

#include "common/ChildProcess.h"

namespace mv7::test {

inline std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Width and height from a PNG file's header; false when it is not one.
inline bool PngSize(const std::filesystem::path& p, unsigned& w, unsigned& h) {
  const std::string bytes = ReadText(p);
  if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return false;
  auto be32 = [&](std::size_t at) {
    return (unsigned(std::uint8_t(bytes[at])) << 24) | (unsigned(std::uint8_t(bytes[at + 1])) << 16) |
           (unsigned(std::uint8_t(bytes[at + 2])) << 8) | unsigned(std::uint8_t(bytes[at + 3]));
  };
  w = be32(16);
  h = be32(20);
  return true;
}

// Starts argv[0] (found on PATH when it has no slash). Its standard error goes to `outputPath`,
// and its standard output too unless `stdoutToo` is false; its input is `stdinPath` or nothing.
// It cannot outlive the test process (common/ChildProcess.h).
inline pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& outputPath,
                   const std::filesystem::path& stdinPath = {}, bool stdoutToo = true) {
  return StartProcess(argv, {outputPath, stdinPath, stdoutToo, SIGKILL});
}

// The exit code (128 + the signal for a killed process), or -1 when the process did not end
// within `timeoutMs` (it is then killed).
inline int Wait(pid_t pid, int timeoutMs = 60000) { return WaitForExit(pid, timeoutMs); }

// X errors seen by the handler below since the process started (any display).
inline std::atomic<int>& XErrorCount() {
  static std::atomic<int> count{0};
  return count;
}

// Installs, once per process, an X error handler that counts errors and lets the caller go
// on: a window that the program destroys while the test looks at it raises BadWindow, and
// Xlib's default handler would end the test process. Calls that failed return their failure.
inline void RecordXErrors() {
  static const bool installed = [] {
    XSetErrorHandler([](Display*, XErrorEvent*) {
      XErrorCount().fetch_add(1);
      return 0;
    });
    return true;
  }();
  (void)installed;
}

// The viewable window below `parent` whose name is `name` (0 when there is none).
// Windows may come and go during the search (see RecordXErrors, which it installs).
inline Window FindWindow(Display* d, Window parent, const char* name) {
  RecordXErrors();
  Window root = 0, parentOut = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(d, parent, &root, &parentOut, &children, &count)) return 0;
  Window found = 0;
  for (unsigned i = 0; i < count && !found; ++i) {
    char* title = nullptr;
    XWindowAttributes attributes{};
    const bool viewable =
        XGetWindowAttributes(d, children[i], &attributes) && attributes.map_state == IsViewable;
    if (viewable && XFetchName(d, children[i], &title) && title) {
      if (std::string(title) == name) found = children[i];
      XFree(title);
    }
    if (!found) found = FindWindow(d, children[i], name);
  }
  if (children) XFree(children);
  return found;
}

}  // namespace mv7::test
