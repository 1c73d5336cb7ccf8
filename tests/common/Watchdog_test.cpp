// The test main's watchdog, on a probe that hangs past a short CTest limit, run by CTest itself:
// before CTest's kill the probe prints its own stack and the stack of the process it started,
// and the last lines of its log, and fails; tools/run-tests' failure digest shows that report.
// A failed test prints its JACK servers' last lines, which the digest shows too. And a wait takes no
// more than the test's time left, besides a wait for other runs on the machine.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>

#include "common/ChildProcess.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"

namespace mv7::test {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// tools/run-tests' failure digest of the CTest run in `tree`.
void Digest(const std::filesystem::path& tree, std::string& text) {
  const pid_t digest =
      StartProcess({MV7_RUN_TESTS, "--digest", (tree / "Testing/Temporary/LastTest.log").string()},
                   {.output = tree / "digest.txt", .input = {}});
  ASSERT_GT(digest, 0);
  EXPECT_EQ(WaitForExit(digest, 30'000), 0);
  text = ReadAll(tree / "digest.txt");
}

TEST(Watchdog, AHungTestPrintsEveryStackAndItsLogBeforeItsLimitAndTheDigestShowsThem) {
  // A CTest tree of one test: the probe, with a limit of 150 s (the watchdog speaks 30 s before it,
  // the most it gives any test: beside a load of twice the cores gdb took more than 16 s over the
  // probe and its child). The first 110 s of it count as gone, and CTest's limit is short by as
  // much: the same 30 s for the report, without the wait before it.
  const std::filesystem::path tree = MakeTempDir("ctest");
  std::ofstream(tree / "CTestTestfile.cmake")
      << "add_test(probe.HangsPastItsLimit \"" MV7_WATCHDOG_PROBE "\" --gtest_filter=WatchdogProbe.*)\n"
      << "set_tests_properties(probe.HangsPastItsLimit PROPERTIES TIMEOUT 40 ENVIRONMENT "
         "\"MV7_TEST_TIMEOUT=150;MV7_WATCHDOG_SPENT=110\")\n";
  const pid_t ctest = StartProcess({MV7_CTEST, "--test-dir", tree.string(), "--output-on-failure"},
                                   {.output = tree / "out.txt", .input = {}});
  ASSERT_GT(ctest, 0);
  EXPECT_NE(WaitForExit(ctest, 190'000), 0) << "the probe failed";
  const std::string log = ReadAll(tree / "Testing/Temporary/LastTest.log");
  EXPECT_NE(log.find("Test Failed"), std::string::npos) << "failed, not killed for its time:\n" << log;
  std::string text;
  ASSERT_NO_FATAL_FAILURE(Digest(tree, text));
  for (const char* shown :
       {"-- probe.HangsPastItsLimit", "*** watchdog: WatchdogProbe.HangsPastItsLimit has run",
        "*** stacks of the test process (pid ", "*** stacks of sleep (pid ", "*** last lines of ",
        "the probe's last words", "*** end of the watchdog's report"}) {
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
  }
  // gdb names the frames of both (a machine without it says so).
  if (text.find("gdb did not run") == std::string::npos) {
    EXPECT_NE(text.find("ProbeHangingCall"), std::string::npos) << text;
    EXPECT_NE(text.find("nanosleep"), std::string::npos) << "sleep's own stack\n" << text;
  }
}

// A failed test prints the last lines of its JACK servers' logs, and the digest shows them.
TEST(Watchdog, AFailedTestPrintsItsJackServersLastLinesAndTheDigestShowsThem) {
  const std::filesystem::path tree = MakeTempDir("ctest");
  std::ofstream(tree / "CTestTestfile.cmake")
      << "add_test(probe.Fails \"" MV7_WATCHDOG_PROBE "\" --gtest_filter=FailedTestProbe.*)\n";
  const pid_t ctest = StartProcess({MV7_CTEST, "--test-dir", tree.string(), "--output-on-failure"},
                                   {.output = tree / "out.txt", .input = {}});
  ASSERT_GT(ctest, 0);
  EXPECT_NE(WaitForExit(ctest, 60'000), 0) << "the probe failed";
  std::string text;
  ASSERT_NO_FATAL_FAILURE(Digest(tree, text));
  for (const char* shown : {"-- probe.Fails", "*** the last lines of ", "ClientActivate wait error ref = 5",
                            "*** end of jackd.log"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
}

TEST(Watchdog, AWaitTakesNoMoreThanTheTestsTimeLeft) {
  const auto before = WatchdogTime();
  SetWatchdogTime(TestClock::now() + kCloseDownReserve + std::chrono::milliseconds(500));
  const auto start = TestClock::now();
  EXPECT_FALSE(WaitUntil([] { return false; }, std::chrono::minutes(10)));
  EXPECT_LT(TestClock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Within(std::chrono::minutes(10)), std::chrono::milliseconds(0)) << "none left";
  SetWatchdogTime(before.value_or(TestClock::time_point()));
}

// The JACK tests' wait for other runs on the machine: the watchdog moves on by it, up to the
// allowance CTest gave beside the test's own time.
TEST(Watchdog, AWaitForOtherRunsOnTheMachineMovesTheWatchdogOnWithinItsAllowance) {
  const auto before = WatchdogTime();
  const auto at = TestClock::now() + std::chrono::seconds(100);
  SetWatchdogTime(at);
  SetMachineWait(std::chrono::seconds(30));
  EXPECT_EQ(MachineWait(std::chrono::seconds(150)), std::chrono::seconds(30));
  MachineWaited(std::chrono::seconds(20));
  EXPECT_EQ(*WatchdogTime(), at + std::chrono::seconds(20));
  MachineWaited(std::chrono::seconds(20));
  EXPECT_EQ(*WatchdogTime(), at + std::chrono::seconds(30)) << "no more than the allowance";
  EXPECT_LE(MachineWait(std::chrono::seconds(150)), std::chrono::seconds(120)) << "then the test's own time";
  SetWatchdogTime(before.value_or(TestClock::time_point()));
  SetMachineWait(std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace mv7::test
