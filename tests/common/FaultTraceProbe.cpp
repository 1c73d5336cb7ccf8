// A process that faults on purpose, for tests/common/FaultTrace_test.cpp: one thread waits in
// ProbeWaitingThread while the main thread writes through a null pointer in ProbeFaultingCall.
#include <atomic>
#include <thread>

#include "common/FaultTrace.h"

namespace {

std::atomic<bool> gWaiting{false};
int* volatile gNowhere = nullptr;  // read at run time, so the write below is not optimised away

}  // namespace

// Outside the unnamed namespace and exported, so that even the fallback frames name them.
[[gnu::noinline]] void ProbeWaitingThread() {
  gWaiting = true;
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(1));
}

[[gnu::noinline]] void ProbeFaultingCall() { *static_cast<volatile int*>(gNowhere) = 1; }

int main() {
  mv7::test::InstallFaultTrace();
  std::thread waiting(ProbeWaitingThread);
  while (!gWaiting) std::this_thread::yield();
  ProbeFaultingCall();
  waiting.join();
  return 0;
}
