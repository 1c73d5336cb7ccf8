#include "common/FaultTrace.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include <execinfo.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mv7::test {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kGdbSeconds = 90;  // symbols of a large test binary take a while on a busy machine

// Everything the handler uses is made at installation: it may not allocate.
pid_t gPid = 0;
char gGdb[4096];
char gPidText[16];
std::atomic<bool> gTracing{false};
alignas(16) char gAltStack[64 * 1024];

void Write(const char* text) {
  const std::size_t size = std::strlen(text);
  for (std::size_t done = 0; done < size;) {
    const ssize_t n = ::write(STDERR_FILENO, text + done, size - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void WriteNumber(unsigned long long value, int base) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
    value /= static_cast<unsigned>(base);
  } while (value && n < 24);
  char text[26];
  int at = 0;
  if (base == 16) {
    text[at++] = '0';
    text[at++] = 'x';
  }
  while (n > 0) text[at++] = digits[--n];
  text[at] = 0;
  Write(text);
}

// Whether gdb printed every thread's stack.
bool GdbTrace() {
  if (!gGdb[0]) return false;
  // A machine that lets a process be traced only by its ancestors is told that gdb may.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  // vfork runs no fork handlers: a fault inside malloc, holding its locks, would hang fork().
  const pid_t child = ::vfork();
  if (child < 0) return false;
  if (child == 0) {
    ::dup2(STDERR_FILENO, STDOUT_FILENO);
    const char* argv[] = {gGdb,
                          "-nx",
                          "-batch",
                          "-iex",
                          "set debuginfod enabled off",
                          "-p",
                          gPidText,
                          "-ex",
                          "thread apply all bt 40",
                          nullptr};
    ::execv(gGdb, const_cast<char* const*>(argv));
    ::_exit(127);
  }
  int status = 0;
  const timespec nap{0, 50 * 1000 * 1000};
  for (int waited = 0; waited < kGdbSeconds * 20; ++waited) {
    const pid_t got = ::waitpid(child, &status, WNOHANG);
    if (got == child) return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (got < 0) return false;
    ::nanosleep(&nap, nullptr);
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return false;
}

void OnFault(int signal, siginfo_t* info, void*) {
  // SA_RESETHAND put the default back: re-raised, the signal ends the process once this returns.
  if (::getpid() != gPid || gTracing.exchange(true)) {
    ::raise(signal);
    return;
  }
  Write("\n*** fatal signal ");
  WriteNumber(static_cast<unsigned>(signal), 10);
  Write(" (");
  Write(sigdescr_np(signal) ? sigdescr_np(signal) : "unknown");  // strsignal may allocate
  Write(") at address ");
  WriteNumber(reinterpret_cast<std::uintptr_t>(info ? info->si_addr : nullptr), 16);
  Write(" in thread ");
  WriteNumber(static_cast<unsigned long long>(::syscall(SYS_gettid)), 10);
  // The faulting thread's own frames first: a thread of a library that is ending (a client's
  // thread being cancelled) may be gone from gdb's list by the time it attaches.
  Write("; its frames, then every thread's stack:\n");
  void* frames[64];
  backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
  if (!GdbTrace()) Write("*** gdb did not trace the process\n");
  Write("*** end of the fault's trace\n");
  ::raise(signal);
}

std::string FindOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

void InstallFaultTrace() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  return;
#else
  if (const char* off = std::getenv("MV7_FAULT_TRACE"); off && std::strcmp(off, "0") == 0) return;
  gPid = ::getpid();
  const std::string gdb = FindOnPath("gdb");
  if (gdb.size() < sizeof gGdb) std::strcpy(gGdb, gdb.c_str());
  std::strcpy(gPidText, std::to_string(gPid).c_str());
  // backtrace() loads the unwinder on its first call, which a fault handler must not be the one to do.
  void* warm[2];
  backtrace(warm, 2);
  stack_t alt{};
  alt.ss_sp = gAltStack;
  alt.ss_size = sizeof gAltStack;
  ::sigaltstack(&alt, nullptr);
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  for (int signal : kFatalSignals) ::sigaction(signal, &action, nullptr);
#endif
}

}  // namespace mv7::test
