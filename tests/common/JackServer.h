// A JACK server of the test's own: `jackd -S -n <unique name> -d dummy -r <rate> -p <period>`,
// started by the constructor and stopped by the destructor, so tests of real audio and MIDI run
// on machines without a sound card and never touch a server someone else uses. The constructor
// points JACK_DEFAULT_SERVER at it, so every JACK client the process opens afterwards (RtAudio,
// RtMidi, the jack_* tools) talks to this server.
//
// One server at a time on the machine: JACK names a client's sockets after the client alone
// (not its server), so two servers whose clients share a name (every jack_lsp is "lsp", every
// RtAudio probe "RtApiJackInfo") break each other's connections. The constructor therefore
// waits for a machine-wide lock file, held until the server has stopped.
//
// Synchronous mode (-S): the default mode lost about one MIDI message in a thousand under load.
// The dummy driver still drops a period now and then when the machine is busy: tests check
// levels, pitch and the absence of long gaps, never exact samples.
// Header-only; needs jackd and the jack_* tools (Debian's jackd2). Used by tests/platform/rt*,
// tests/app/jack.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/TestEnv.h"

extern char** environ;

namespace mv7::test {

class JackServer {
 public:
  // True when jackd can be found on the PATH.
  static bool Available() { return !Which("jackd").empty(); }

  explicit JackServer(int rate = 48000, int period = 64) : mRate(rate), mPeriod(period) {
    if (!TakeMachineLock()) return;
    static std::atomic<int> counter{0};
    mName = "mv7-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    mFolder = MakeTempDir("jackd");
    setenv("JACK_DEFAULT_SERVER", mName.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);  // no desktop session bus to ask for the card
    mPid = Spawn(
        {"jackd", "-S", "-n", mName, "-d", "dummy", "-r", std::to_string(rate), "-p", std::to_string(period)},
        mFolder / "jackd.log");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (mPid > 0 && std::chrono::steady_clock::now() < deadline) {
      if (Run({"jack_lsp"}) == 0) {
        mReady = true;
        break;
      }
      int status = 0;
      if (waitpid(mPid, &status, WNOHANG) == mPid) {  // the server gave up
        mPid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  // SIGTERM, then SIGKILL if it has not gone after five seconds; then the lock goes.
  ~JackServer() {
    Stop();
    if (mLockFd >= 0) close(mLockFd);  // releases the lock
  }

  void Stop() {
    if (mPid <= 0) return;
    kill(mPid, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (waitpid(mPid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        kill(mPid, SIGKILL);
        waitpid(mPid, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    mPid = -1;
  }

  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool Ready() const { return mReady; }
  const std::string& Name() const { return mName; }
  int Rate() const { return mRate; }
  int Period() const { return mPeriod; }
  std::string ServerLog() const { return ReadFile(mFolder / "jackd.log"); }

  // Runs a tool (jack_connect, jack_lsp ...) against this server; its exit status, or -1.
  int Run(const std::vector<std::string>& args, std::string* output = nullptr) const {
    const std::filesystem::path out = mFolder / "tool.out";
    const pid_t pid = Spawn(args, out);
    if (pid <= 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    if (output) *output = ReadFile(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  std::vector<std::string> Ports() const {
    std::string text;
    if (Run({"jack_lsp"}, &text) != 0) return {};
    std::vector<std::string> ports;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) ports.push_back(line);
    }
    return ports;
  }

  // Waits until a port of that full name exists.
  bool WaitForPort(const std::string& port,
                   std::chrono::milliseconds timeout = std::chrono::seconds(5)) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    do {
      for (const auto& p : Ports()) {
        if (p == port) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  bool Connect(const std::string& from, const std::string& to) const {
    return Run({"jack_connect", from, to}) == 0;
  }

 private:
  // The lock lives in /tmp itself, not in the test's private temporary folder, so that every
  // test process on the machine sees the same file.
  bool TakeMachineLock() {
    const std::string path = "/tmp/mv7-jack-tests-" + std::to_string(getuid()) + ".lock";
    mLockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (mLockFd < 0) return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(100);
    while (flock(mLockFd, LOCK_EX | LOCK_NB) != 0) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  static std::string Which(const std::string& tool) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
      const std::filesystem::path p = std::filesystem::path(dir) / tool;
      if (access(p.c_str(), X_OK) == 0) return p;
    }
    return {};
  }

  static std::string ReadFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 public:
  // Starts `args` with stdout and stderr in `log`; the child's pid, or -1. Also for the test
  // peers that run on the server (common/Mks80SimRun.h).
  static pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& log) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
  }

 private:
  int mRate;
  int mPeriod;
  std::string mName;
  std::filesystem::path mFolder;
  pid_t mPid = -1;
  int mLockFd = -1;
  bool mReady = false;
};

}  // namespace mv7::test
