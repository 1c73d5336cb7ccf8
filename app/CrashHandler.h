// The standalone programs' crash handler: when the process dies of a fault it leaves a text
// report, morva7-crash.dmp (the effect program's: morva7-fx-crash.dmp) in the temporary folder (signal, code,
// address, thread, backtrace), and one "FATAL: ..." line in the diagnostic log (and on standard error).
//
// Caught: the fatal signals SEGV, BUS, FPE, ILL and ABRT (handled on an alternate stack, so a
// stack overflow of the installing thread is reported too) and std::terminate. Only the first
// fatal event of a process is reported; a second thread that faults meanwhile waits briefly for
// the report to be finished, then dies with its signal. After the report the process ends the way
// the event would have ended it without the handler (the signal's default action; terminate
// aborts).
//
// A fault can happen anywhere, inside the logger or the allocator too, so the handler uses only
// what was prepared at installation: the report path and the local-time offset are computed then,
// messages are formatted by hand into static buffers, files are written with write(2), and the
// log's lock is only tried (Logger::TryLog), never waited for.
//
// Plug-in builds never install it: a plug-in must not take over its host's crash handling.
// Tests: tests/app/CrashHandler_test.cpp (forked children that crash).
#pragma once

#include <string>

namespace mv7::app {

// Installs the handlers once per process and logs "AppCrashHandler installed (v1.0.15, dump:
// <path>)". Later calls do nothing. Returns true for the call that installed them.
bool InstallCrashHandler();

// Where the report goes: Logger::TempFolder() + "/morva7-crash.dmp" ("/morva7-fx-crash.dmp" for the
// effect program).
std::string CrashReportPath();

}  // namespace mv7::app
