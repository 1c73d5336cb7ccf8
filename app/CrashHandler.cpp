#include "app/CrashHandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <exception>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "plugin/BuildSettings.h"
#include "plugin/PluginConfigs.h"
#include "support/Logger.h"

namespace mv7::app {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
constexpr std::size_t kAltStackSize = 64 * 1024;

// Everything the handlers use is here, prepared at installation.
char gReportPath[4096];
long gUtcOffsetSeconds = 0;
std::atomic<int> gState{0};  // 0: nothing reported, 1: a report is being written, 2: written
alignas(16) char gAltStack[kAltStackSize];
void* gFrames[kMaxFrames];

// A fixed buffer that formats by hand: snprintf is not async-signal-safe.
struct Text {
  char buf[2048];
  std::size_t len = 0;

  Text& Add(const char* s) {
    while (s && *s && len + 1 < sizeof buf) buf[len++] = *s++;
    buf[len] = 0;
    return *this;
  }
  Text& Dec(long long v, int minDigits = 1) {
    char digits[24];
    int n = 0;
    unsigned long long u = v < 0 ? 0ull - (unsigned long long)v : (unsigned long long)v;
    do {
      digits[n++] = char('0' + u % 10);
      u /= 10;
    } while (u && n < 24);
    while (n < minDigits && n < 24) digits[n++] = '0';
    if (v < 0) Add("-");
    while (n > 0 && len + 1 < sizeof buf) buf[len++] = digits[--n];
    buf[len] = 0;
    return *this;
  }
  Text& Hex(unsigned long long v, int minDigits) {
    char digits[20];
    int n = 0;
    do {
      digits[n++] = "0123456789ABCDEF"[v & 15];
      v >>= 4;
    } while (v && n < 20);
    while (n < minDigits && n < 20) digits[n++] = '0';
    Add("0x");
    while (n > 0 && len + 1 < sizeof buf) buf[len++] = digits[--n];
    buf[len] = 0;
    return *this;
  }
};

void WriteAll(int fd, const char* data, std::size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, data, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    data += n;
    count -= std::size_t(n);
  }
}

void WriteText(int fd, const Text& t) { WriteAll(fd, t.buf, t.len); }

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV:
      return "SIGSEGV";
    case SIGBUS:
      return "SIGBUS";
    case SIGFPE:
      return "SIGFPE";
    case SIGILL:
      return "SIGILL";
    case SIGABRT:
      return "SIGABRT";
    default:
      return "signal";
  }
}

const char* CodeName(int sig, int code) {
  switch (code) {
    case SI_USER:
      return "SI_USER";
    case SI_TKILL:
      return "SI_TKILL";
    case SI_QUEUE:
      return "SI_QUEUE";
    default:
      break;
  }
  if (sig == SIGSEGV) {
    if (code == SEGV_MAPERR) return "SEGV_MAPERR";
    if (code == SEGV_ACCERR) return "SEGV_ACCERR";
  } else if (sig == SIGBUS) {
    if (code == BUS_ADRALN) return "BUS_ADRALN";
    if (code == BUS_ADRERR) return "BUS_ADRERR";
    if (code == BUS_OBJERR) return "BUS_OBJERR";
  } else if (sig == SIGFPE) {
    if (code == FPE_INTDIV) return "FPE_INTDIV";
    if (code == FPE_INTOVF) return "FPE_INTOVF";
    if (code == FPE_FLTDIV) return "FPE_FLTDIV";
    if (code == FPE_FLTINV) return "FPE_FLTINV";
  } else if (sig == SIGILL) {
    if (code == ILL_ILLOPC) return "ILL_ILLOPC";
    if (code == ILL_ILLOPN) return "ILL_ILLOPN";
    if (code == ILL_PRVOPC) return "ILL_PRVOPC";
  }
  return "";
}

// "[hh:mm:ss.mmm] " in local time, from the offset taken at installation.
void AddTimestamp(Text& t) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  long long local = (long long)now.tv_sec + gUtcOffsetSeconds;
  long long day = ((local % 86400) + 86400) % 86400;
  t.Add("[").Dec(day / 3600, 2).Add(":").Dec(day / 60 % 60, 2).Add(":").Dec(day % 60, 2).Add(".");
  t.Dec(now.tv_nsec / 1000000, 3).Add("] ");
}

// Writes the report file and the FATAL line. `info` is null for std::terminate.
void WriteReport(const char* message, int sig, const siginfo_t* info) {
  const int fd = ::open(gReportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd >= 0) {
    Text head;
    head.Add("Morva-7 crash report (v").Add(mv7::plugin::kVersionText).Add(")\n");
    head.Add("message: ").Add(message).Add("\n");
    if (info) {
      head.Add("signal: ").Dec(sig).Add(" ").Add(SignalName(sig)).Add("\n");
      head.Add("code: ").Dec(info->si_code).Add(" ").Add(CodeName(sig, info->si_code)).Add("\n");
      head.Add("address: ").Hex((unsigned long long)(uintptr_t)info->si_addr, 16).Add("\n");
    }
    head.Add("thread: ").Dec((long long)::syscall(SYS_gettid)).Add(" (process ").Dec(::getpid()).Add(")\n");
    head.Add("backtrace:\n");
    WriteText(fd, head);
    const int frames = ::backtrace(gFrames, kMaxFrames);
    ::backtrace_symbols_fd(gFrames, frames, fd);
    ::close(fd);
  }

  Text line;
  AddTimestamp(line);
  line.Add("FATAL: ").Add(message).Add(" (dump: ").Add(gReportPath).Add(")");
  Logger::Instance().TryLog(line.buf);
  Text err;
  err.Add("Morva-7 FATAL: ").Add(message).Add(" (report: ").Add(gReportPath).Add(")\n");
  WriteText(STDERR_FILENO, err);
}

// True for the one caller that writes the report; a later caller waits (bounded) for a report
// under way, so the process does not die before it is complete.
bool BeginReport() {
  int expected = 0;
  if (gState.compare_exchange_strong(expected, 1)) return true;
  for (int i = 0; i < 300 && gState.load() == 1; ++i) {
    timespec pause{0, 10 * 1000 * 1000};
    ::nanosleep(&pause, nullptr);
  }
  return false;
}

void OnFatalSignal(int sig, siginfo_t* info, void*) {
  if (BeginReport()) {
    Text message;
    if (sig == SIGABRT) {
      message.Add("abort() called (SIGABRT)");
    } else {
      message.Add("unhandled signal ").Add(SignalName(sig)).Add(" code=").Hex(unsigned(info->si_code), 8);
      message.Add(" addr=").Hex((unsigned long long)(uintptr_t)info->si_addr, 16);
    }
    WriteReport(message.buf, sig, info);
    gState.store(2);
  }
  // End the way the signal would have: its default action, delivered once this handler returns
  // (every signal is blocked while it runs).
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void OnTerminate() {
  if (BeginReport()) {
    Text message;
    message.Add("std::terminate (no active exception)");
    if (std::exception_ptr current = std::current_exception()) {
      message.len = 0;
      try {
        std::rethrow_exception(current);
      } catch (const std::exception& e) {
        message.Add("std::terminate \xE2\x80\x94 uncaught exception: ").Add(e.what());
      } catch (...) {
        message.Add("std::terminate \xE2\x80\x94 uncaught non-std exception");
      }
    }
    WriteReport(message.buf, 0, nullptr);
    gState.store(2);
  }
  std::abort();
}

}  // namespace

// Each program a report of its own, named as its log is: the two run side by side.
std::string CrashReportPath() {
  return Logger::TempFolder() + (plugin::kEffectBuild ? "/morva7-fx-crash.dmp" : "/morva7-crash.dmp");
}

bool InstallCrashHandler() {
  static std::once_flag once;
  bool installed = false;
  std::call_once(once, [&] {
    const std::string path = CrashReportPath();
    std::strncpy(gReportPath, path.c_str(), sizeof gReportPath - 1);

    const time_t now = ::time(nullptr);
    struct tm local {};
    if (::localtime_r(&now, &local)) gUtcOffsetSeconds = local.tm_gmtoff;

    // backtrace() loads its unwinder on first use (which allocates): do that now, not in a fault.
    void* frame[1];
    ::backtrace(frame, 1);

    stack_t altStack{};
    altStack.ss_sp = gAltStack;
    altStack.ss_size = sizeof gAltStack;
    ::sigaltstack(&altStack, nullptr);

    struct sigaction action {};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    ::sigfillset(&action.sa_mask);
    for (int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
    std::set_terminate(OnTerminate);

    Logger::Instance().Log("AppCrashHandler installed (v%s, dump: %s)", mv7::plugin::kVersionText,
                           gReportPath);
    installed = true;
  });
  return installed;
}

}  // namespace mv7::app
