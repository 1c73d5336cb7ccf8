// A JACK server of the test's own: `jackd -S -n <unique name> -d dummy -r <rate> -p <period>`,
// started by the constructor and stopped by the destructor (Stop and Restart in between: a server
// that goes and comes back under its name), so tests of real audio and MIDI run
// on machines without a sound card and never touch a server someone else uses. The constructor
// points JACK_DEFAULT_SERVER at it, so every JACK client the process opens afterwards (RtAudio,
// RtMidi, the jack_* tools) talks to this server.
//
// One server at a time on the machine: JACK names a client's sockets after the client alone
// (not its server), so two servers whose clients share a name (every jack_lsp is "lsp", every
// RtAudio probe "RtApiJackInfo") break each other's connections. The constructor therefore
// waits for a machine-wide lock file, held until the server has stopped: runs of other worktrees
// or a benchmark may hold it for minutes. That wait is not the test's own (common/TestTime.h:
// MachineWait); a wait of more than a few seconds is printed with who held the lock.
//
// Ports and connections are read and made through one client of the test's own, never activated
// (no tool run for each look: see Query). Every wait takes its time from the test's
// (common/TestTime.h).
//
// Synchronous mode (-S): the default mode lost about one MIDI message in a thousand under load.
// The dummy driver still drops a period now and then when the machine is busy: tests check
// levels, pitch and the absence of long gaps, never exact samples.
// Header-only; needs jackd, the jack_* tools and libjack (Debian's jackd2; mv7_test_main links
// it). Used by tests/platform/rt*, tests/app/jack, tests/plugin/link/jack, tests/tools/mks80sim,
// tests/vst3 and bench/editor.
#pragma once

#include <fcntl.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ChildProcess.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"

namespace mv7::test {

class JackServer {
 public:
  // True when jackd can be found on the PATH.
  static bool Available() { return !Which("jackd").empty(); }

  explicit JackServer(int rate = 48000, int period = 64) : mRate(rate), mPeriod(period) {
    if (!TakeMachineLock()) return;
    ReclaimStaleServers();
    static std::atomic<int> counter{0};
    mName = std::string(kNamePrefix) + std::to_string(getpid()) + "-" + std::to_string(counter++);
    mFolder = MakeTempDir("jackd");
    setenv("JACK_DEFAULT_SERVER", mName.c_str(), 1);
    setenv("JACK_NO_AUDIO_RESERVATION", "1", 1);  // no desktop session bus to ask for the card
    Launch();
  }

  // Starts the server again under the same name after Stop (a server that stops and comes back).
  bool Restart() {
    if (mLockFd < 0 || mPid > 0) return false;
    Launch();
    return mReady;
  }

  // SIGTERM, then SIGKILL if it has not gone after five seconds; then the lock goes.
  ~JackServer() {
    Stop();
    if (mLockFd >= 0) close(mLockFd);  // releases the lock
  }

  void Stop() {
    {
      std::lock_guard<std::mutex> hold(mQueryLock);
      if (mQuery) jack_client_close(mQuery);
      mQuery = nullptr;
    }
    if (mPid <= 0) return;
    StopProcess(mPid, 5000);
    mPid = -1;
    mReady = false;
  }

  JackServer(const JackServer&) = delete;
  JackServer& operator=(const JackServer&) = delete;

  bool Ready() const { return mReady; }
  const std::string& Name() const { return mName; }
  int Rate() const { return mRate; }
  int Period() const { return mPeriod; }
  pid_t Pid() const { return mPid; }
  std::string ServerLog() const { return ReadFile(mLog) + mProblem; }

  // Runs a tool (jack_connect, jack_lsp ...) against this server; its exit status, or -1
  // (also when it hangs for a minute).
  int Run(const std::vector<std::string>& args, std::string* output = nullptr) const {
    static std::atomic<int> runs{0};
    const std::filesystem::path out = mFolder / ("tool-" + std::to_string(runs++) + ".out");
    const pid_t pid = Spawn(args, out);
    if (pid <= 0) return -1;
    const int rc = WaitForExit(pid, 60000);
    if (output) *output = ReadFile(out);
    std::error_code ec;
    std::filesystem::remove(out, ec);
    return rc >= 0 && rc < 128 ? rc : -1;
  }

  std::vector<std::string> Ports() const {
    std::vector<std::string> ports;
    std::lock_guard<std::mutex> hold(mQueryLock);
    if (!Query()) return ports;
    if (const char** names = jack_get_ports(mQuery, nullptr, nullptr, 0)) {
      for (const char** n = names; *n; ++n) ports.emplace_back(*n);
      jack_free(names);
    }
    return ports;
  }

  // Waits until a port of that full name exists (the limit is for a loaded machine: the wait
  // ends as soon as the server lists the port).
  bool WaitForPort(const std::string& port,
                   std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    const auto deadline = std::chrono::steady_clock::now() + Within(timeout);
    do {
      for (const auto& p : Ports()) {
        if (p == port) return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

  // Connects two ports once the server lists both; true when the server then lists the
  // connection (a jack_connect that failed on a busy server is tried again).
  bool Connect(const std::string& from, const std::string& to,
               std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    const auto deadline = std::chrono::steady_clock::now() + Within(timeout);
    if (!WaitForPort(from, timeout) || !WaitForPort(to, timeout)) return false;
    do {
      {
        std::lock_guard<std::mutex> hold(mQueryLock);
        if (Query() && jack_connect(mQuery, from.c_str(), to.c_str()) == 0) return true;
      }
      if (IsConnected(from, to)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (std::chrono::steady_clock::now() < deadline);
    return IsConnected(from, to);
  }

  // Takes a connection apart; true when the server then lists it no more.
  bool Disconnect(const std::string& from, const std::string& to) const {
    {
      std::lock_guard<std::mutex> hold(mQueryLock);
      if (Query()) jack_disconnect(mQuery, from.c_str(), to.c_str());
    }
    return !IsConnected(from, to);
  }

  // Whether the server lists a connection from `from` to `to`.
  bool IsConnected(const std::string& from, const std::string& to) const {
    for (const auto& p : Connections(from)) {
      if (p == to) return true;
    }
    return false;
  }

  // The ports the server lists as connected to `port`.
  std::vector<std::string> Connections(const std::string& port) const {
    std::vector<std::string> connected;
    std::lock_guard<std::mutex> hold(mQueryLock);
    if (!Query()) return connected;
    jack_port_t* own = jack_port_by_name(mQuery, port.c_str());
    if (!own) return connected;
    if (const char** peers = jack_port_get_all_connections(mQuery, own)) {
      for (const char** p = peers; *p; ++p) connected.emplace_back(*p);
      jack_free(peers);
    }
    return connected;
  }

  // Waits until the server lists a connection of `port` (to anything): a message sent before
  // the program connected a port it opened is lost.
  bool WaitForConnection(const std::string& port,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30)) const {
    const auto deadline = std::chrono::steady_clock::now() + Within(timeout);
    do {
      if (!Connections(port).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return false;
  }

 private:
  static constexpr const char* kNamePrefix = "mv7-test-";  // then the test process's id and a count

  // The questions' client, opened on first use and kept (never activated) while the server runs:
  // a tool run for each look was a client opened and closed every few milliseconds, and the
  // JACK library can crash a client of this process that takes over the number of a client just
  // closed before every client here has heard of that close. Called with mQueryLock held.
  bool Query() const {
    if (!mQuery && mReady) {
      mQuery =
          jack_client_open("mv7-test-query", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                           nullptr, mName.c_str());
    }
    return mQuery != nullptr;
  }
  mutable std::mutex mQueryLock;
  mutable jack_client_t* mQuery = nullptr;
  static constexpr std::chrono::seconds kLockWait{150};  // without an allowance from CTest

  // JACK keeps a table of at most eight servers for the whole machine, and a server killed before
  // it could leave (its test process killed outright, say by a run stopped midway) keeps its row
  // until a server of the same name starts: eight such rows and no server starts at all ("Too
  // many servers already active"). Rows of ours whose test process is gone are given back by
  // starting a server of that name, which takes the row over, and stopping it, which frees it.
  // Called with the machine lock held, so no server of ours is running.
  void ReclaimStaleServers() const {
    std::ifstream in("/dev/shm/jack-shm-registry", std::ios::binary);
    const std::string table((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each row: "jack-<uid>:<name>:"; only this user's rows of test servers are looked at.
    const std::string marker = "jack-" + std::to_string(getuid()) + ":" + kNamePrefix;
    std::vector<std::string> stale;
    for (auto at = table.find(marker); at != std::string::npos; at = table.find(marker, at + 1)) {
      const auto begin = table.find(':', at) + 1;
      const auto end = table.find_first_of(std::string(":\0", 2), begin);
      if (end == std::string::npos) break;
      const std::string name = table.substr(begin, end - begin);
      const pid_t owner = std::atoi(name.c_str() + std::strlen(kNamePrefix));
      if (owner > 0 && owner != getpid() && kill(owner, 0) != 0 && errno == ESRCH) stale.push_back(name);
    }
    for (const std::string& name : stale) {
      // Up once its request socket exists (a killed server's is left behind, so it goes first);
      // a server that ends by itself gave up the row too.
      const std::filesystem::path socket = "/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0";
      std::error_code ec;
      std::filesystem::remove(socket, ec);
      const std::filesystem::path log = MakeTempDir("jackd-reclaim") / "jackd.log";
      const pid_t pid = Spawn({"jackd", "-n", name, "-d", "dummy"}, log, SIGTERM);
      if (pid <= 0) continue;
      const auto deadline = std::chrono::steady_clock::now() + Within(std::chrono::seconds(10));
      while (!std::filesystem::exists(socket) && ExitCodeIfEnded(pid) == -1 &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      StopProcess(pid, 5000);
    }
  }

  // The lock lives in /tmp itself, not in the test's private temporary folder, so that every
  // test process on the machine sees the same file.
  bool TakeMachineLock() {
    const std::string path = "/tmp/mv7-jack-tests-" + std::to_string(getuid()) + ".lock";
    mLockFd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (mLockFd < 0) return false;
    // (Shorter than every JACK test's CTest limit, so a test that never gets it says so.)
    const auto wait = MachineWait(kLockWait);
    const auto start = std::chrono::steady_clock::now();
    std::string holder;
    while (flock(mLockFd, LOCK_EX | LOCK_NB) != 0) {
      if (holder.empty()) holder = ReadFile(path);
      if (std::chrono::steady_clock::now() > start + wait) {
        mProblem = "another process held the JACK test servers' lock (" + path + ") for " +
                   std::to_string(wait.count() / 1000) + " s: " + ReadFile(path);
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto waited = std::chrono::steady_clock::now() - start;
    MachineWaited(waited);
    if (waited > std::chrono::seconds(5)) {
      std::printf("JackServer: waited %lld s for the JACK test servers' lock, held by %s\n",
                  static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(waited).count()),
                  holder.empty() ? "a run that does not say who it is" : holder.c_str());
      std::fflush(stdout);
    }
    // Who holds it now, for the next one that waits.
    std::string me = std::to_string(getpid());
    const std::string command = ReadFile("/proc/self/cmdline");
    for (std::size_t at = 0; at < command.size() && me.size() < 300; at = command.find('\0', at) + 1) {
      me += " " + std::string(command.c_str() + at);
      if (command.find('\0', at) == std::string::npos) break;
    }
    if (ftruncate(mLockFd, 0) == 0) (void)!pwrite(mLockFd, me.data(), me.size(), 0);
    return true;
  }

  void Launch() {
    mReady = false;
    mProblem.clear();
    mLog = mFolder /
           (mLaunches++ == 0 ? std::string("jackd.log") : "jackd-" + std::to_string(mLaunches) + ".log");
    mPid = Spawn({"jackd", "-S", "-n", mName, "-d", "dummy", "-r", std::to_string(mRate), "-p",
                  std::to_string(mPeriod)},
                 mLog, SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + Within(std::chrono::seconds(30));
    int tries = 0, lastCode = 0;
    std::string lastAnswer;
    while (mPid > 0 && std::chrono::steady_clock::now() < deadline) {
      ++tries;
      if ((lastCode = Run({"jack_lsp"}, &lastAnswer)) == 0) {
        mReady = true;
        break;
      }
      if (ExitCodeIfEnded(mPid) != -1) {  // the server gave up
        mPid = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Why it is not up, for the failure's message: how long the tool was asked and what it said.
    if (!mReady) {
      const auto waited =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
      mProblem = "*** not up after " + std::to_string(waited.count()) + " s: jack_lsp asked " +
                 std::to_string(tries) + " times, the last exit code " + std::to_string(lastCode) +
                 ", it said: " + lastAnswer + "\n";
    }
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
  // Starts `args` with stdout and stderr in `log`; the child's pid, or -1. It cannot outlive
  // the test process: `signalOnDeath` reaches it when the test process dies (SIGTERM lets a
  // server clean up). Also for the test peers that run on the server (common/Mks80SimRun.h).
  static pid_t Spawn(const std::vector<std::string>& args, const std::filesystem::path& log,
                     int signalOnDeath = SIGKILL) {
    return StartProcess(args, {log, {}, true, signalOnDeath});
  }

 private:
  int mRate;
  int mPeriod;
  std::string mName;
  std::filesystem::path mFolder;
  std::filesystem::path mLog;  // the last launch's
  int mLaunches = 0;
  pid_t mPid = -1;
  int mLockFd = -1;
  bool mReady = false;
  std::string mProblem;  // why no server was started, when it is not in its log
};

}  // namespace mv7::test
