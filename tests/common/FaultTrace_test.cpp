// The fault trace of the test main, on a process that faults on purpose: every thread's stack is
// printed (the faulting call and the other thread's wait both named), and the process still dies
// of the signal it got, as CTest must see it.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <sstream>

#include "common/ChildProcess.h"
#include "common/TestEnv.h"

namespace mv7::test {
namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(FaultTrace, AFaultPrintsEveryThreadsStackAndStillEndsTheProcessByItsSignal) {
  const std::filesystem::path output = MakeTempDir("fault") / "stderr.txt";
  const pid_t probe = StartProcess({MV7_FAULT_TRACE_PROBE}, {.output = output, .input = {}});
  ASSERT_GT(probe, 0);
  EXPECT_EQ(WaitForExit(probe, 110'000), 128 + SIGSEGV);
  const std::string text = ReadAll(output);
  EXPECT_NE(text.find("*** fatal signal 11 (Segmentation fault) at address 0x0 in thread "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("ProbeFaultingCall"), std::string::npos) << text;
  EXPECT_NE(text.find("*** end of the fault's trace"), std::string::npos) << text;
  // Only gdb shows the other threads; a machine that forbids tracing gets the faulting thread's.
  if (text.find("*** gdb did not trace the process") == std::string::npos) {
    EXPECT_NE(text.find("ProbeWaitingThread"), std::string::npos) << text;
  } else {
    std::cerr << "gdb could not trace the probe here: only the faulting thread's frames were shown\n";
  }
}

}  // namespace
}  // namespace mv7::test
