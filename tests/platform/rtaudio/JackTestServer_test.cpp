// The tests' own JACK server (tests/common/JackServer.h) starts even when test servers killed
// outright (a run stopped midway) left their rows in JACK's machine-wide table of eight servers:
// before, every JACK test on the machine failed from then on ("Too many servers already active").
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "common/ChildProcess.h"
#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"

using mv7::test::JackServer;

TEST(JackTestServer, ServersKilledOutrightLeaveNoRowThatKeepsTheNextFromStarting) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed (run tools/deps)";
  // The table as a run that ended cleanly leaves it. The stopped server keeps the machine's lock
  // until the killed servers below are down, so no other run's server starts among them.
  std::optional<JackServer> first(std::in_place);
  ASSERT_TRUE(first->Ready()) << first->ServerLog();
  first->Stop();
  // A test process that is gone: a child that has ended.
  const pid_t gone = fork();
  if (gone == 0) _exit(0);
  ASSERT_GT(gone, 0);
  waitpid(gone, nullptr, 0);

  // Eight servers named as that process's, each killed once up, as a stopped run leaves them.
  for (int i = 0; i < 8; ++i) {
    const std::string name = "mv7-test-" + std::to_string(gone) + "-" + std::to_string(i);
    const std::filesystem::path socket = "/dev/shm/jack_" + name + "_" + std::to_string(getuid()) + "_0";
    const pid_t pid = JackServer::Spawn({"jackd", "-n", name, "-d", "dummy"},
                                        mv7::test::MakeTempDir("killed") / "jackd.log");
    ASSERT_GT(pid, 0);
    const auto deadline = std::chrono::steady_clock::now() + mv7::test::Within(std::chrono::seconds(30));
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(socket)) << name << " did not come up";
    kill(pid, SIGKILL);
    mv7::test::WaitForExit(pid, 10000);
  }

  first.reset();  // the lock goes
  JackServer jack;
  EXPECT_TRUE(jack.Ready()) << jack.ServerLog();
}
