// For tests that run one of the programs (or another tool) as a process of its own under their
// X server: reading a file whole, a PNG's size, starting a process with its output in a file,
// waiting for it within a limit, killing what a failed assertion left behind, and finding a
// window by name.
#pragma once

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
inline pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& outputPath,
                   const std::filesystem::path& stdinPath = {}, bool stdoutToo = true) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int out = ::open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (stdoutToo) ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    const int in = ::open(stdinPath.empty() ? "/dev/null" : stdinPath.c_str(), O_RDONLY);
    ::dup2(in, STDIN_FILENO);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

// The exit code (128 + the signal for a killed process), or -1 when the process did not end
// within `timeoutMs` (it is then killed).
inline int Wait(pid_t pid, int timeoutMs = 30000) {
  int status = 0;
  for (int waited = 0; waited < timeoutMs; waited += 10) {
    if (::waitpid(pid, &status, WNOHANG) == pid)
      return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Kills a started process that a failed assertion left behind.
struct ProgramGuard {
  pid_t pid;
  ~ProgramGuard() {
    if (pid > 0 && ::kill(pid, 0) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// The viewable window below `parent` whose name is `name` (0 when there is none).
inline Window FindWindow(Display* d, Window parent, const char* name) {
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
