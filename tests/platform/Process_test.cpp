// The single-instance guard over a real lock file and Unix socket: a later start (in this
// process or another) finds the first, asks it to the front and is told to exit; a finished or
// crashed first instance never blocks the next start; a silent client does not stop the listener.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/TestEnv.h"
#include "platform/ProcessPosix.h"
#include "platform/fakes/ManualUiLoop.h"
#include "platform/fakes/ProcessFake.h"

using mv7::platform::InstanceClaim;
using mv7::platform::ManualUiLoop;
using mv7::platform::ProcessPosix;

namespace {

// Runs `body` in a child process; returns its exit status (-1 when it did not exit normally).
int InChild(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ProcessPosix, SecondClaimWakesTheFirstAndIsToldToExit) {
  ManualUiLoop loop;
  ProcessPosix first(loop), second(loop);
  int activations = 0;
  ASSERT_EQ(first.ClaimSingleInstance("Morva-7", [&] { ++activations; }), InstanceClaim::kFirst);
  EXPECT_TRUE(std::filesystem::exists(ProcessPosix::LockPath("Morva-7")));
  EXPECT_EQ(ProcessPosix::SocketPath("Morva-7").parent_path(),
            std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")));

  EXPECT_EQ(second.ClaimSingleInstance("Morva-7", [] { FAIL() << "not the first"; }),
            InstanceClaim::kAnotherRunning);
  // The request was answered after it was posted: it runs on the loop's thread.
  EXPECT_EQ(activations, 0);
  EXPECT_EQ(loop.RunPosted(), 1);
  EXPECT_EQ(activations, 1);

  // Another program name is independent.
  ProcessPosix effect(loop);
  EXPECT_EQ(effect.ClaimSingleInstance("Morva-7-FX", nullptr), InstanceClaim::kFirst);

  first.ReleaseSingleInstance();
  EXPECT_FALSE(std::filesystem::exists(ProcessPosix::SocketPath("Morva-7")));
  EXPECT_EQ(second.ClaimSingleInstance("Morva-7", nullptr), InstanceClaim::kFirst);
}

TEST(ProcessPosix, StartInAnotherProcessHandsOver) {
  ManualUiLoop loop;
  ProcessPosix first(loop);
  int activations = 0;
  ASSERT_EQ(first.ClaimSingleInstance("Morva-7", [&] { ++activations; }), InstanceClaim::kFirst);
  const int code = InChild([] {
    ManualUiLoop childLoop;
    ProcessPosix second(childLoop);
    return second.ClaimSingleInstance("Morva-7", nullptr) == InstanceClaim::kAnotherRunning ? 0 : 1;
  });
  EXPECT_EQ(code, 0);
  loop.RunPosted();
  EXPECT_EQ(activations, 1);
}

TEST(ProcessPosix, CrashedFirstInstanceDoesNotBlockTheNext) {
  // The child claims and dies without releasing: its socket file stays, its lock goes with it.
  const int code = InChild([] {
    static ManualUiLoop childLoop;
    auto* p = new ProcessPosix(childLoop);
    return p->ClaimSingleInstance("Morva-7", nullptr) == InstanceClaim::kFirst ? 0 : 1;
  });
  ASSERT_EQ(code, 0);
  EXPECT_TRUE(std::filesystem::exists(ProcessPosix::SocketPath("Morva-7")));
  ManualUiLoop loop;
  ProcessPosix next(loop), later(loop);
  int activations = 0;
  EXPECT_EQ(next.ClaimSingleInstance("Morva-7", [&] { ++activations; }), InstanceClaim::kFirst);
  EXPECT_EQ(later.ClaimSingleInstance("Morva-7", nullptr), InstanceClaim::kAnotherRunning);
  loop.RunPosted();
  EXPECT_EQ(activations, 1);
}

TEST(ProcessPosix, SilentClientDoesNotStopTheListener) {
  ManualUiLoop loop;
  ProcessPosix first(loop);
  int activations = 0;
  ASSERT_EQ(first.ClaimSingleInstance("Morva-7", [&] { ++activations; }), InstanceClaim::kFirst);
  const int silent = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, ProcessPosix::SocketPath("Morva-7").c_str());
  ASSERT_EQ(::connect(silent, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ProcessPosix second(loop);
  EXPECT_EQ(second.ClaimSingleInstance("Morva-7", nullptr), InstanceClaim::kAnotherRunning);
  ::close(silent);
  loop.RunPosted();
  EXPECT_EQ(activations, 1);
}

TEST(ProcessPosix, WithoutRuntimeFolderTheTemporaryFolderIsUsedPerUser) {
  ::unsetenv("XDG_RUNTIME_DIR");
  const std::string lock = ProcessPosix::LockPath("Morva-7").string();
  EXPECT_EQ(lock, std::string(std::getenv("TMPDIR")) + "/Morva-7-" + std::to_string(::getuid()) + ".lock");
  ManualUiLoop loop;
  ProcessPosix first(loop), second(loop);
  EXPECT_EQ(first.ClaimSingleInstance("Morva-7", nullptr), InstanceClaim::kFirst);
  EXPECT_EQ(second.ClaimSingleInstance("Morva-7", nullptr), InstanceClaim::kAnotherRunning);
}

TEST(ProcessPosix, EnvironmentAndClock) {
  ManualUiLoop loop;
  ProcessPosix p(loop);
  ::setenv("MV7_PROCESS_TEST", "yes", 1);
  EXPECT_EQ(p.GetEnv("MV7_PROCESS_TEST"), "yes");
  EXPECT_EQ(p.GetEnv("MV7_PROCESS_TEST_UNSET"), std::nullopt);
  const auto a = p.SteadyMilliseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(p.SteadyMilliseconds() - a, 19u);
}

TEST(ProcessFake, LaterClaimRunsTheHoldersCallback) {
  mv7::platform::ProcessFake first, second;
  int activations = 0;
  EXPECT_EQ(first.ClaimSingleInstance("Morva-7", [&] { ++activations; }), InstanceClaim::kFirst);
  EXPECT_EQ(second.ClaimSingleInstance("Morva-7", nullptr), InstanceClaim::kAnotherRunning);
  EXPECT_EQ(activations, 1);
  first.ReleaseSingleInstance();
  EXPECT_EQ(second.ClaimSingleInstance("Morva-7", nullptr), InstanceClaim::kFirst);
}
