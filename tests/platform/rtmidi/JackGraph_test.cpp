// The wait every JACK port of ours takes before the library lets go of it, on a server of the
// test's own whose period (21 ms) is longer than the wait's 20 ms floor: it lasts three of the
// server's cycles, however long those take, and ends when the server stalls or goes.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include <unistd.h>

#include "common/JackServer.h"
#include "platform/jack/JackGraph.h"
#include "support/Logger.h"

namespace {

using mv7::platform::JackSettle;
using mv7::test::JackServer;
using Clock = std::chrono::steady_clock;

// Whether every thread of process `pid` has stopped: a SIGSTOP takes each thread at its next
// entry to the kernel, so a busy server may still end a cycle (and a late dummy driver move its
// frame counter on by several periods) just after kill() returned.
bool AllThreadsStopped(pid_t pid) {
  std::error_code ec;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "stat");
    const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    if (state != 'T' && state != 't') return false;
    any = true;
  }
  return any;
}

double SecondsOf(const std::function<void()>& run) {
  const Clock::time_point start = Clock::now();
  run();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

TEST(JackGraph, TheSettleLastsThreeServerCyclesAndEndsWhenTheServerStallsOrGoes) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  constexpr int kPeriod = 1024;  // 21.3 ms at 48 kHz
  JackServer jack(48000, kPeriod);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  jack_client_t* watcher = jack_client_open("mv7-frames", JackNoStartServer, nullptr);
  ASSERT_NE(watcher, nullptr);

  for (int round = 0; round < 3; ++round) {
    const jack_nframes_t before = jack_last_frame_time(watcher);
    JackSettle();
    EXPECT_GE(jack_last_frame_time(watcher) - before, 3u * kPeriod) << "round " << round;
  }

  // A stalled server holds the wait up for its limit only.
  ASSERT_EQ(::kill(jack.Pid(), SIGSTOP), 0);
  const Clock::time_point stopping = Clock::now();
  while (!AllThreadsStopped(jack.Pid()) && Clock::now() - stopping < std::chrono::seconds(5)) ::usleep(1000);
  ASSERT_TRUE(AllThreadsStopped(jack.Pid())) << "the server did not stop";
  const double stalled = SecondsOf(JackSettle);
  ::kill(jack.Pid(), SIGCONT);
  EXPECT_GE(stalled, 1.9);
  EXPECT_LT(stalled, 10.0);

  jack_client_close(watcher);
  jack.Stop();
  EXPECT_LT(SecondsOf(JackSettle), 10.0);
}

std::string& Logged() {
  static std::string text;
  return text;
}

// Asking a server that is not there (as a plug-in's link does at every editor open) starts
// none and prints nothing on the host's standard error: the library's words go to the log.
TEST(JackGraph, AskingAServerThatIsNotThereStartsNoneAndPrintsNothing) {
  const std::string server = "mv7-absent-" + std::to_string(::getpid());
  ::setenv("JACK_DEFAULT_SERVER", server.c_str(), 1);
  Logged().clear();
  Logger::SetSink([](const char* message) { Logged() += std::string(message) + "\n"; });
  char errPath[] = "/tmp/mv7-jack-stderr-XXXXXX";
  const int errFd = ::mkstemp(errPath);
  ASSERT_GE(errFd, 0);
  std::fflush(stderr);
  const int savedErr = ::dup(2);
  ::dup2(errFd, 2);
  const bool answered = mv7::platform::JackServerAnswers();
  const bool answeredAgain = mv7::platform::JackServerAnswers();
  std::fflush(stderr);
  ::dup2(savedErr, 2);
  ::close(savedErr);
  Logger::SetSink(nullptr);
  ::unsetenv("JACK_DEFAULT_SERVER");
  std::ifstream in(errPath);
  const std::string printed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ::close(errFd);
  ::unlink(errPath);
  EXPECT_FALSE(answered);
  EXPECT_FALSE(answeredAgain) << "a server was started";
  EXPECT_EQ(printed, "") << "printed on the standard error";
  EXPECT_NE(Logged().find("JACK: "), std::string::npos) << Logged();
}

}  // namespace
