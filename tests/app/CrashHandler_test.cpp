// The crash handler in forked children that really crash: each leaves one report and one FATAL
// line, dies the way the fault would have killed it, and never hangs (a busy logger, two threads
// crashing together, a stack overflow, a thrown exception nobody catches).
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/CrashHandler.h"
#include "support/Logger.h"

namespace {

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

std::string LogText() { return ReadText(Logger::TempFolder() + "/morva7.log"); }

// Runs `body` in a child with the handler installed; returns its wait status. A child that has
// not ended after 20 s counts as hung: it is killed and the test fails.
int CrashInChild(const std::function<void()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    // Keep the test output clean (the handler also tells standard error).
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDERR_FILENO);
    mv7::app::InstallCrashHandler();
    body();
    ::_exit(0);
  }
  int status = 0;
  for (int i = 0; i < 2000; ++i) {
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    ::usleep(10 * 1000);
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  ADD_FAILURE() << "the crashing child hung";
  return status;
}

__attribute__((noinline)) void WriteThrough(volatile int* p) { *p = 7; }

#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline)) int Recurse(int depth) {
  volatile char pad[512];
  pad[depth % 512] = char(depth);
  return Recurse(depth + 1) + pad[0];
}

}  // namespace

TEST(CrashHandler, NullWriteLeavesOneReportAndOneFatalLine) {
  const int status = CrashInChild([] { WriteThrough(reinterpret_cast<volatile int*>(0x10)); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);

  const std::string path = mv7::app::CrashReportPath();
  EXPECT_EQ(path, Logger::TempFolder() + "/morva7-crash.dmp");
  const std::string report = ReadText(path);
  EXPECT_NE(report.find("signal: 11 SIGSEGV\n"), std::string::npos) << report;
  EXPECT_NE(report.find("code: 1 SEGV_MAPERR\n"), std::string::npos) << report;
  EXPECT_NE(report.find("address: 0x0000000000000010\n"), std::string::npos) << report;
  EXPECT_NE(report.find("thread: "), std::string::npos);
  EXPECT_NE(report.find("backtrace:\n"), std::string::npos);
  EXPECT_GT(CountOf(report, "\n"), 8) << "a backtrace of a few frames";

  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "FATAL:"), 1) << log;
  EXPECT_NE(log.find("] FATAL: unhandled signal SIGSEGV code=0x00000001 addr=0x0000000000000010 (dump: " +
                     path + ")\n"),
            std::string::npos)
      << log;
  EXPECT_EQ(CountOf(log, "AppCrashHandler installed (v1.0.15, dump: " + path + ")"), 1);
}

TEST(CrashHandler, UncaughtExceptionIsNamedAndAborts) {
  // Thrown on a thread of its own, as from an audio or MIDI callback: nothing catches it there.
  const int status =
      CrashInChild([] { std::thread([] { throw std::runtime_error("voice table missing"); }).join(); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGABRT);
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "FATAL:"), 1) << log;
  EXPECT_NE(log.find("FATAL: std::terminate \xE2\x80\x94 uncaught exception: voice table missing (dump: "),
            std::string::npos)
      << log;
  EXPECT_NE(ReadText(mv7::app::CrashReportPath()).find("message: std::terminate"), std::string::npos);
}

TEST(CrashHandler, AbortAndDivisionByZeroAreReported) {
  struct Case {
    std::function<void()> crash;
    int signal;
    const char* line;
  };
  const Case cases[] = {
      {[] { std::abort(); }, SIGABRT, "FATAL: abort() called (SIGABRT)"},
      {[] {
         volatile int zero = 0, seven = 7;
         volatile int x = seven / zero;
         (void)x;
       },
       SIGFPE, "FATAL: unhandled signal SIGFPE code=0x00000001"},
  };
  for (const Case& c : cases) {
    std::remove((Logger::TempFolder() + "/morva7.log").c_str());
    const int status = CrashInChild(c.crash);
    ASSERT_TRUE(WIFSIGNALED(status)) << c.line;
    EXPECT_EQ(WTERMSIG(status), c.signal) << c.line;
    const std::string log = LogText();
    EXPECT_EQ(CountOf(log, "FATAL:"), 1) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
  }
}

TEST(CrashHandler, StackOverflowIsReportedFromTheAlternateStack) {
  const int status = CrashInChild([] { Recurse(0); });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  EXPECT_EQ(CountOf(LogText(), "FATAL: unhandled signal SIGSEGV"), 1);
}

TEST(CrashHandler, TwoThreadsCrashingTogetherGiveOneReport) {
  const int status = CrashInChild([] {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      threads.emplace_back([&go, i] {
        while (!go.load()) {
        }
        WriteThrough(reinterpret_cast<volatile int*>(0x100 + 0x10 * i));
      });
    }
    go = true;
    for (auto& t : threads) t.join();
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string log = LogText();
  EXPECT_EQ(CountOf(log, "FATAL:"), 1) << log;
  EXPECT_EQ(CountOf(ReadText(mv7::app::CrashReportPath()), "message: "), 1);
}

TEST(CrashHandler, CrashWhileOtherThreadsLogNeverHangs) {
  const int status = CrashInChild([] {
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int i = 0; i < 4; ++i) {
      loggers.emplace_back([&stop, i] {
        while (!stop.load()) Logger::Instance().Log("Busy: thread %d value %.3f", i, 0.5);
      });
    }
    ::usleep(20 * 1000);
    WriteThrough(nullptr);
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  // The log line is written only when the log's lock was free at that moment; the report always.
  EXPECT_LE(CountOf(LogText(), "FATAL:"), 1);
  EXPECT_NE(ReadText(mv7::app::CrashReportPath()).find("SIGSEGV"), std::string::npos);
}

TEST(CrashHandler, InstallsOncePerProcess) {
  const int status = CrashInChild([] {
    const bool again = mv7::app::InstallCrashHandler();
    ::_exit(again ? 3 : 0);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(CountOf(LogText(), "AppCrashHandler installed"), 1);
}
