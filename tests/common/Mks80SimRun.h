// The simulated MKS-80 (tools/mks80sim) as a process of the test's own: started on the JACK
// server the environment names (tests/common/JackServer.h), driven through its control FIFO and
// watched through its log, whose lines the test waits for: never for a set time.
// Header-only; the test passes the program's path (MV7_MKS80SIM_PATH from CMake).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"

namespace mv7::test {

class Mks80SimRun {
 public:
  struct Options {
    std::string program;              // the built mv7-mks80sim
    std::string name = "MKS-80 sim";  // its JACK client
    int unit = 0;
    bool ownEof = false;
    std::filesystem::path memory;  // empty: a file in the run's folder
    int deadlineSeconds = 90;      // it ends itself even when a test dies
  };
  static Options For(std::string program, std::string name, int unit = 0) {
    Options o;
    o.program = std::move(program);
    o.name = std::move(name);
    o.unit = unit;
    return o;
  }

  explicit Mks80SimRun(Options options) : mOptions(std::move(options)) {
    mFolder = MakeTempDir("sim");
    if (mOptions.memory.empty()) mOptions.memory = mFolder / "memory.bin";
    const std::filesystem::path fifo = mFolder / "control";
    mkfifo(fifo.c_str(), 0600);
    mPid = JackServer::Spawn(
        {mOptions.program, "--name", mOptions.name, "--unit", std::to_string(mOptions.unit), "--log",
         (mFolder / "sim.log").string(), "--control", fifo.string(), "--memory", mOptions.memory.string(),
         "--deadline", std::to_string(mOptions.deadlineSeconds), "--eof", mOptions.ownEof ? "own" : "host"},
        mFolder / "sim.out", SIGTERM);
    // Opened for writing without blocking: the program holds it open for reading and writing.
    mControl = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    mReady = mPid > 0 && WaitFor("ready ");
  }

  ~Mks80SimRun() {
    Stop();
    if (mControl >= 0) ::close(mControl);
  }
  Mks80SimRun(const Mks80SimRun&) = delete;
  Mks80SimRun& operator=(const Mks80SimRun&) = delete;

  bool Ready() const { return mReady; }
  std::string InPort() const { return mOptions.name + ":in"; }
  std::string OutPort() const { return mOptions.name + ":out"; }
  const std::filesystem::path& MemoryFile() const { return mOptions.memory; }

  // One control line (tools/mks80sim/main.cpp lists them).
  void Command(const std::string& line) {
    const std::string text = line + "\n";
    if (::write(mControl, text.data(), text.size()) != static_cast<ssize_t>(text.size())) mReady = false;
  }

  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    std::istringstream in(Log());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Log() const {
    std::ifstream in(mFolder / "sim.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // How many log lines start with `prefix`.
  int Count(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : Lines()) n += line.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  // Waits until `count` log lines start with `prefix`; false when they did not come in time.
  bool WaitFor(const std::string& prefix, int count = 1,
               std::chrono::milliseconds limit = std::chrono::seconds(30)) const {
    const auto deadline = std::chrono::steady_clock::now() + Within(limit);
    while (Count(prefix) < count) {
      if (std::chrono::steady_clock::now() > deadline || (mPid > 0 && ::kill(mPid, 0) != 0)) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Waits until the server runs the unit with both its ports connected: a message sent earlier
  // can be lost while JACK takes the new connections.
  bool WaitForLink() const { return WaitFor("link: in connected") && WaitFor("link: out connected"); }

  // SIGTERM and the exit code (-1 when it had to be killed); nothing when already stopped.
  int Stop() {
    if (mPid <= 0) return mExit;
    const int rc = StopProcess(mPid, 10000);
    mPid = -1;
    return mExit = rc >= 0 && rc < 128 ? rc : -1;
  }

 private:
  Options mOptions;
  std::filesystem::path mFolder;
  pid_t mPid = -1;
  int mControl = -1;
  int mExit = -1;
  bool mReady = false;
};

}  // namespace mv7::test
