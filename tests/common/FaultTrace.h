// When a test executable dies of a fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), the stack of
// every one of its threads goes to stderr before it dies, so a crash that shows once in hundreds
// of runs, on a machine far away, is read from the test's output: gdb is attached to the dying
// process for the threads' stacks (a race needs the other threads too), and when gdb cannot run
// the faulting thread's own frames are printed instead. The process then dies of the same
// signal, so CTest reports it as before.
//
// Not installed under the address or thread sanitizer (each prints its own report), and a child
// forked by a test that faults dies at once, untraced (some tests crash children on purpose).
// MV7_FAULT_TRACE=0 turns it off.
#pragma once

namespace mv7::test {

void InstallFaultTrace();

}  // namespace mv7::test
