// A test that runs out of time says where it is. CTest kills a test process at its limit and
// shows only what the test printed so far; mv7_add_tests passes each test its limit (the TIMEOUT)
// as MV7_TEST_TIMEOUT, and a watchdog thread of the shared test main, a little before that
// limit, prints every thread's stack of the test process and of every process it started
// through common/ChildProcess.h (the program under test, jackd, Xvfb, the simulated unit; gdb, as
// the fault trace uses), the last lines of their outputs and of the logs in the test's temporary
// folder, and then ends the test as failed (exit code 1). Waits take their time from what is left
// before it (common/TestTime.h), so the watchdog speaks for hangs, not for slow steps. Tests that
// may wait for other runs on the machine ("MV7_TEST_TIMEOUT=<own>,<that wait>") have it moved on by
// the time they waited. MV7_WATCHDOG_SPENT=<seconds> counts that much of the limit as gone at the
// start (the watchdog's own test, under a CTest limit short by as much).
// tools/run-tests' failure digest shows the report. Shown on a probe by Watchdog_test.cpp.
#pragma once

namespace mv7::test {

// Reads and forgets MV7_TEST_TIMEOUT (the programs the test starts have no limit of their own)
// and starts the watchdog; nothing without it.
void StartWatchdog();

// The test now running, for the report.
void SetCurrentTest(const char* suite, const char* name);

}  // namespace mv7::test
