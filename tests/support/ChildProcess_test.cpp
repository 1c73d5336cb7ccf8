// The test helpers' started processes never outlive the test process that started them: not
// when it ends through exit() (as Xlib's default error handler ends it), with what they started
// in turn, and not when it is killed outright (as CTest's time-out kills it).
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/ChildProcess.h"
#include "common/TestEnv.h"

namespace mv7::test {
namespace {

// Running: it exists and is no zombie (a container's first process may never reap orphans).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  const auto close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z';
}

bool GoneWithin(pid_t pid, std::chrono::seconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (Running(pid)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

pid_t ReadPid(const std::filesystem::path& file) {
  for (int i = 0; i < 3000; ++i) {  // up to a minute
    std::ifstream in(file);
    pid_t pid = 0;
    if (in >> pid && pid > 0) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

TEST(ChildProcess, NothingStartedOutlivesATestProcessThatExitsOrIsKilled) {
  struct Case {
    const char* name;
    bool killed;  // else it calls exit(1)
  } cases[] = {{"exit", false}, {"killed", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dir = MakeTempDir(c.name);
    const auto childPid = dir / "child.pid", grandchildPid = dir / "grandchild.pid";
    // The "test process": starts a shell that starts a sleeper of its own, then ends.
    const pid_t test = ::fork();
    if (test == 0) {
      const pid_t shell = StartProcess(
          {"sh", "-c", "sleep 300 & echo $! > '" + grandchildPid.string() + "'; wait"}, {dir / "sh.out"});
      std::ofstream(childPid) << shell;
      // The pid written, not only the file made: ending before the shell wrote it would end the
      // shell (that is the point) and leave the file empty.
      ReadPid(grandchildPid);
      if (c.killed) ::raise(SIGKILL);
      std::exit(1);
    }
    ASSERT_GT(test, 0);
    const pid_t shell = ReadPid(childPid);
    const pid_t sleeper = ReadPid(grandchildPid);
    ASSERT_GT(shell, 0);
    ASSERT_GT(sleeper, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(test, &status, 0), test);
    EXPECT_TRUE(GoneWithin(shell, std::chrono::seconds(30))) << "the started process outlived its test";
    if (!c.killed) {
      EXPECT_TRUE(GoneWithin(sleeper, std::chrono::seconds(30))) << "what it started outlived the test";
    }
    ::kill(sleeper, SIGKILL);  // a killed test process leaves its grandchildren to their parent's end
  }
}

TEST(ChildProcess, AWaitThatRunsOutKillsTheProcessAndAGuardKillsWhatIsLeft) {
  const auto dir = MakeTempDir("wait");
  const pid_t slow = StartProcess({"sleep", "300"}, {dir / "slow.out"});
  ASSERT_GT(slow, 0);
  EXPECT_EQ(WaitForExit(slow, 100), -1);
  EXPECT_FALSE(Running(slow));
  EXPECT_EQ(WaitForExit(StartProcess({"sh", "-c", "exit 3"}, {dir / "three.out"}), 60000), 3);

  pid_t left = -1;
  {
    ProgramGuard guard{StartProcess({"sleep", "300"}, {dir / "left.out"})};
    left = guard.pid;
    ASSERT_TRUE(Running(left));
  }
  EXPECT_FALSE(Running(left));
  EXPECT_FALSE(IsStarted(left));
}

}  // namespace
}  // namespace mv7::test
