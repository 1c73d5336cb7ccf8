// The module's side of the editor program's link against scripted programs that misbehave (a
// shell reading and writing descriptor 3): each is noticed, ended and reaped within its bound,
// and a program that answers closes at once.
#include "vst3/EditorProcess.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/TestEnv.h"
#include "platform/ChildReaper.h"

namespace mv7::vst3 {
namespace {

using Clock = std::chrono::steady_clock;

long MsSince(Clock::time_point start) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

// A program that is a shell script; no core files.
bool StartScript(EditorProcess& process, const std::string& script) {
  std::string reason;
  const bool ok = process.Start("/bin/sh", {"-c", "ulimit -c 0; " + script}, reason);
  EXPECT_TRUE(ok) << reason;
  return ok;
}

// Serves the link as a host's loop does until it breaks; false when it still holds at `limitMs`.
bool ReceiveUntilBroken(EditorProcess& process, int limitMs) {
  const auto start = Clock::now();
  while (process.Receive({})) {
    if (MsSince(start) > limitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string ReadStat(int pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool ProcessGone(int pid, int limitMs) {
  const auto start = Clock::now();
  while (::kill(pid, 0) == 0 || errno != ESRCH) {
    // A zombie whose parent went is reaped by another; a live one is still there.
    const std::string stat = ReadStat(pid);
    if (stat.empty() || stat.find(") Z") != std::string::npos) return true;
    if (MsSince(start) > limitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

TEST(EditorProcess, AProgramThatCrashesIsNoticedThoughAChildKeepsItsSocket) {
  const auto pidFile = test::MakeTempDir("crash") / "child.pid";
  EditorProcess process;
  ASSERT_TRUE(
      StartScript(process, "sleep 60 & echo $! > '" + pidFile.string() + "'; sleep 0.2; kill -ABRT $$"));
  const auto start = Clock::now();
  EXPECT_TRUE(ReceiveUntilBroken(process, 5000)) << "the crash went unseen for 5 s";
  EXPECT_LT(MsSince(start), 5000);
  const auto reap = Clock::now();
  EXPECT_EQ(process.Reap(), "killed by signal 6");
  EXPECT_LT(MsSince(reap), 1000);
  EXPECT_FALSE(process.Running());
  int child = 0;
  std::ifstream(pidFile) >> child;
  ASSERT_GT(child, 0);
  EXPECT_TRUE(ProcessGone(child, 5000)) << "the crashed program's child was left running";
}

TEST(EditorProcess, StoppingAProgramThatAnswersTakesTensOfMilliseconds) {
  EditorProcess process;
  ASSERT_TRUE(
      StartScript(process,
                  "while read -r line <&3; do if [ \"$line\" = close ]; then echo closed >&3; exit 0; fi; "
                  "done"));
  const auto start = Clock::now();
  EXPECT_EQ(process.Stop(), "exited with 0");
  // Tens of milliseconds on a quiet machine; the bound leaves room for a loaded one.
  EXPECT_LT(MsSince(start), EditorProcess::kCloseWaitMs);
}

TEST(EditorProcess, AProgramThatIgnoresCloseIsKilledWithinTheShortWaits) {
  EditorProcess process;
  ASSERT_TRUE(StartScript(process, "exec sleep 60"));
  const auto start = Clock::now();
  EXPECT_EQ(process.Stop(), "killed by signal 9");
  EXPECT_LT(MsSince(start), EditorProcess::kCloseWaitMs + EditorProcess::kExitWaitMs + 1000);
  EXPECT_FALSE(process.Running());
}

// What a host's thread calls: never more than the short wait for "closed"; a program that is
// not ready is ended at once, one that ignores close is ended by the reaper after its grace.
TEST(EditorProcess, ReleaseWaitsTensOfMillisecondsAtMostAndTheReaperEndsWhatIsLeft) {
  const std::string answers =
      "while read -r line <&3; do if [ \"$line\" = close ]; then echo closed >&3; exit 0; fi; done";
  struct Case {
    const char* what;
    std::string script;
    bool ready;
  };
  const Case cases[] = {{"answers close", answers, true},
                        {"ignores close", "exec sleep 60", true},
                        {"not ready yet", "exec sleep 60", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EditorProcess process;
    ASSERT_TRUE(StartScript(process, c.script));
    const int pid = process.Pid();
    const auto start = Clock::now();
    process.Release(c.ready);
    // The wait itself is kQuickCloseWaitMs; the bound leaves room for a loaded machine.
    EXPECT_LT(MsSince(start), 300);
    EXPECT_FALSE(process.Running());
    platform::ChildReaper::Drain();
    errno = 0;
    EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << "left running, or a zombie";
  }
}

TEST(EditorProcess, AMalformedLineBreaksTheLinkAndNoAnswerIsAwaited) {
  EditorProcess process;
  ASSERT_TRUE(StartScript(process, "printf 'bogus line\\n' >&3; exec sleep 60"));
  EXPECT_TRUE(ReceiveUntilBroken(process, 20000));
  EXPECT_FALSE(process.Alive());
  const auto start = Clock::now();
  EXPECT_EQ(process.Stop(), "killed by signal 9");
  EXPECT_LT(MsSince(start), EditorProcess::kExitWaitMs + 700) << "waited on a broken link";
}

TEST(EditorProcess, AFloodingProgramHoldsNoReceiveForLong) {
  EditorProcess process;
  ASSERT_TRUE(StartScript(process, "exec yes view-created >&3"));
  int lines = 0, mostInOneCall = 0, inThisCall = 0;
  const auto count = [&](const LinkMessage&) {
    ++lines;
    mostInOneCall = std::max(mostInOneCall, ++inThisCall);
  };
  const auto flooding = Clock::now();
  while (lines == 0 && MsSince(flooding) < 20000) {
    ASSERT_TRUE(process.Receive(count));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GT(lines, 0);
  long longest = 0;
  for (int i = 0; i < 30; ++i) {
    const auto start = Clock::now();
    inThisCall = 0;
    ASSERT_TRUE(process.Receive(count));
    longest = std::max(longest, MsSince(start));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // One call reads and hands on a bounded amount: milliseconds, where an unbounded read never
  // returned.
  EXPECT_LT(longest, 1000);
  EXPECT_LE(mostInOneCall, EditorProcess::kMaxMessagesPerCall);
  const auto stop = Clock::now();
  process.Stop();
  EXPECT_FALSE(process.Running());
  EXPECT_LT(MsSince(stop), EditorProcess::kCloseWaitMs + EditorProcess::kExitWaitMs + 1000);
}

// The largest high-water mark of this process's resident memory so far, KiB.
long PeakResidentKib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// This thread's processor time, ms: a loaded machine stretches the clock, not this.
long ThreadCpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
}

TEST(EditorProcess, AnOverLongLineEndsTheProgramWithTheHostsMemoryAndTimeBounded) {
  EditorProcess process;
  // 64 MiB of one line, no end in sight.
  ASSERT_TRUE(StartScript(process, "head -c 67108864 /dev/zero | tr '\\0' x >&3; exec sleep 60"));
  const long before = PeakResidentKib();
  long longest = 0, total = 0;
  const auto start = Clock::now();
  while (true) {
    const long call = ThreadCpuMs();
    const bool up = process.Receive({});
    longest = std::max(longest, ThreadCpuMs() - call);
    total += ThreadCpuMs() - call;
    if (!up) break;
    ASSERT_LT(MsSince(start), 20000) << "the line went on unnoticed";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A line of kMaxProgramLine and one read more at most, where the whole line was held.
  EXPECT_LT(PeakResidentKib() - before, 3 * static_cast<long>(EditorProcess::kMaxProgramLine) / 1024);
  // Milliseconds each; the bounds leave room for a slow machine.
  EXPECT_LT(longest, 100) << "one call took long";
  EXPECT_LT(total, 1000) << "the line cost the host long";
  EXPECT_EQ(process.Stop(), "killed by signal 9");
}

TEST(EditorProcess, TheProgramGetsADesktopProgramsEnvironmentNotTheHostsOwnSettings) {
  const std::pair<const char*, const char*> hosts[] = {{"LD_LIBRARY_PATH", "/opt/host/lib"},
                                                       {"GTK_PATH", "/opt/host/gtk"},
                                                       {"GDK_BACKEND", "wayland"},
                                                       {"GTK_MODULES", "host-module"},
                                                       {"PYTHONPATH", "/opt/host/py"}};
  const std::pair<const char*, const char*> desktops[] = {
      {"DISPLAY", ":42"},       {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/bus"},
      {"LANG", "de_DE.UTF-8"},  {"LC_NUMERIC", "de_DE.UTF-8"},
      {"GDK_SCALE", "2"},       {"XDG_CURRENT_DESKTOP", "GNOME"},
      {"MV7_EDITOR_PAGE", "/p"}};
  std::vector<std::string> saved;
  for (const auto& [name, value] : hosts) ::setenv(name, value, 1);
  for (const auto& [name, value] : desktops) {
    if (const char* old = std::getenv(name)) saved.push_back(std::string(name) + "=" + old);
    ::setenv(name, value, 1);
  }
  const auto out = test::MakeTempDir("env") / "env.txt";
  EditorProcess process;
  const bool started = StartScript(process, "env > '" + out.string() + "'; exit 0");
  for (const auto& [name, value] : hosts) ::unsetenv(name);
  for (const auto& [name, value] : desktops) ::unsetenv(name);
  for (std::string& entry : saved) ::putenv(strdup(entry.c_str()));
  ASSERT_TRUE(started);
  EXPECT_TRUE(ReceiveUntilBroken(process, 20000));
  EXPECT_EQ(process.Reap(), "exited with 0");
  std::ifstream in(out);
  const std::string text =
      "\n" + std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const auto& [name, value] : hosts)
    EXPECT_EQ(text.find(std::string("\n") + name + "="), std::string::npos) << name << " passed on\n" << text;
  for (const auto& [name, value] : desktops)
    EXPECT_NE(text.find("\n" + std::string(name) + "=" + value + "\n"), std::string::npos)
        << name << " not passed on\n"
        << text;
}

TEST(EditorProcess, AProgramThatStopsReadingIsBoundedThenEndedAsHung) {
  EditorProcess process;
  ASSERT_TRUE(StartScript(process, "exec sleep 60"));
  // What the socket takes first, then meters: only the latest level of each waits.
  const std::string filler(256 * 1024, 'x');
  for (int i = 0; i < 8; ++i) process.Send(LinkVerb::kScript, {"0", filler});
  const std::size_t before = process.QueuedBytes();
  ASSERT_GT(before, 0u) << "the socket took everything";
  for (int i = 0; i < 100000; ++i)
    for (const char* meter : {"SCVFD(1", "SCVFD(2"})
      process.Send(LinkVerb::kScript, {"0", std::string(meter) + ", 0." + std::to_string(i) + ")"}, meter);
  EXPECT_LT(process.QueuedBytes(), before + 200) << "meters piled up";
  EXPECT_TRUE(process.Alive());
  // Nothing taken for several seconds: hung, the link breaks.
  EXPECT_TRUE(ReceiveUntilBroken(process, EditorProcess::kHungMs + 5000));
  const auto stop = Clock::now();
  EXPECT_EQ(process.Stop(), "killed by signal 9");
  EXPECT_LT(MsSince(stop), EditorProcess::kExitWaitMs + 700);
}

TEST(EditorProcess, WhatWaitsForAProgramNeverPassesItsBound) {
  EditorProcess process;
  ASSERT_TRUE(StartScript(process, "exec sleep 60"));
  const std::string script(64 * 1024, 'y');
  int sent = 0;
  while (process.Alive() && sent < 1000) {
    process.Send(LinkVerb::kScript, {"0", script});
    ++sent;
    EXPECT_LE(process.QueuedBytes(), EditorProcess::kMaxPending + script.size() + 64);
  }
  EXPECT_FALSE(process.Alive()) << "64 MiB waited for a program that reads nothing";
  EXPECT_EQ(process.Stop(), "killed by signal 9");
}

TEST(LineBufferCost, ALongLineTricklingInIsScannedOnce) {
  LineBuffer lines;
  const std::string piece(16 * 1024, 'x');
  std::string line;
  // The thread's own processor time, not the clock: a loaded machine stretches the one alone.
  const auto cpuMs = [] {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<long>(t.tv_sec) * 1000 + t.tv_nsec / 1'000'000;
  };
  const long start = cpuMs();
  const std::size_t pieces = (64u << 20) / piece.size() - 1;
  for (std::size_t i = 0; i < pieces; ++i) {
    lines.Append(piece.data(), piece.size());
    ASSERT_FALSE(lines.Next(line));
  }
  lines.Append("\n", 1);
  ASSERT_TRUE(lines.Next(line));
  EXPECT_EQ(line.size(), pieces * piece.size());
  EXPECT_FALSE(lines.Overflow());
  // Rescanned from its start on every call it took tens of seconds.
  EXPECT_LT(cpuMs() - start, 5000);
}

}  // namespace
}  // namespace mv7::vst3
