// A test that hangs on purpose, for tests/common/Watchdog_test.cpp: it starts a process of its
// own, writes a log and then waits for ever in ProbeHangingCall, past the short limit the test
// gives it. And a test that fails beside a JACK server's log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include "common/ChildProcess.h"

// Outside the unnamed namespace and exported, so that the stacks name it.
[[gnu::noinline]] void ProbeHangingCall() {
  for (;;) ::pause();
}

TEST(WatchdogProbe, HangsPastItsLimit) {
  const std::string tmp = std::getenv("TMPDIR");
  ASSERT_GT(mv7::test::StartProcess({"sleep", "600"}, {.output = tmp + "/sleep.txt", .input = {}}), 0);
  std::ofstream(tmp + "/probe.log") << "the probe's last words\n";
  ProbeHangingCall();
}

// A test that fails with what a JACK server of its own logged: the test main prints its last lines.
TEST(FailedTestProbe, FailsBesideAJackServerLog) {
  const std::string folder = std::string(std::getenv("TMPDIR")) + "/jackd-probe";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/jackd.log") << "JackEngine::ClientActivate wait error ref = 5 name = probe\n";
  FAIL() << "on purpose";
}
