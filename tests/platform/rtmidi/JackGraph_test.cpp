// The wait every JACK port of ours takes before the library lets go of it, on a server of the
// test's own whose period (21 ms) is longer than the wait's 20 ms floor: it lasts three of the
// server's cycles, however long those take, and ends when the server stalls or goes.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <signal.h>

#include <chrono>
#include <functional>

#include "common/JackServer.h"
#include "platform/jack/JackGraph.h"

namespace {

using mv7::platform::JackSettle;
using mv7::test::JackServer;
using Clock = std::chrono::steady_clock;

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
  const double stalled = SecondsOf(JackSettle);
  ::kill(jack.Pid(), SIGCONT);
  EXPECT_GE(stalled, 1.9);
  EXPECT_LT(stalled, 10.0);

  jack_client_close(watcher);
  jack.Stop();
  EXPECT_LT(SecondsOf(JackSettle), 10.0);
}

}  // namespace
