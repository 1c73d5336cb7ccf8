// The main of every test executable: isolate the environment before any test (or a singleton
// of the code under test, made on first use) can read HOME, XDG_* or the temporary folder; and
// kill what a test started and left running when it ends; a fault prints every thread's stack
// (common/FaultTrace.h), and so does a test that runs out of time (common/Watchdog.h).
#include <gtest/gtest.h>

#include "common/ChildProcess.h"
#include "common/FaultTrace.h"
#include "common/TestEnv.h"
#include "common/Watchdog.h"

namespace {

// A test that failed half-way leaves no process of its own running into the next one; the
// watchdog names the test it reports on.
struct EachTest : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    mv7::test::SetCurrentTest(test.test_suite_name(), test.name());
  }
  void OnTestEnd(const ::testing::TestInfo&) override { mv7::test::KillStartedProcesses(); }
};

}  // namespace

int main(int argc, char** argv) {
  mv7::test::IsolateEnvironment();
  mv7::test::InstallFaultTrace();
  mv7::test::StartWatchdog();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new EachTest);
  int rc = RUN_ALL_TESTS();
  mv7::test::RemoveEnvironment();
  return rc;
}
