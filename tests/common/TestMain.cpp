// The main of every test executable: isolate the environment before any test (or a singleton
// of the code under test, made on first use) can read HOME, XDG_* or the temporary folder; and
// kill what a test started and left running when it ends; a fault prints every thread's stack
// (common/FaultTrace.h), and so does a test that runs out of time (common/Watchdog.h). A failed
// test prints the crash report a program it ran left (its faulting thread's frames) and the last
// lines its JACK servers logged.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "common/ChildProcess.h"
#include "common/FaultTrace.h"
#include "common/TestEnv.h"
#include "common/Watchdog.h"

namespace {

// A test that failed half-way leaves no process of its own running into the next one; the
// watchdog names the test it reports on.
struct EachTest : ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& test) override {
    mv7::test::SetCurrentTest(test.test_suite_name(), test.name());
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    mv7::test::KillStartedProcesses();
    if (test.result() && test.result()->Failed()) {
      PrintCrashReport();
      PrintJackServerLogs();
    }
  }

  // The standalone programs write their crash report into the temporary folder they share with
  // the test; it is printed once, then set aside.
  static void PrintCrashReport() {
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp) return;
    for (const char* name : {"/morva7-crash.dmp", "/morva7-fx-crash.dmp"}) {
      const std::string path = std::string(tmp) + name;
      std::ifstream in(path, std::ios::binary);
      if (!in) continue;
      std::stringstream text;
      text << in.rdbuf();
      std::cout << "*** a program this test ran crashed; its report (" << path << "):\n"
                << text.str() << "\n*** end of the crash report" << std::endl;
      in.close();
      std::rename(path.c_str(), (path + ".printed").c_str());
    }
  }

  // What the test's JACK servers said (common/JackServer.h keeps each launch's log in the
  // temporary folder): a client the server refused or found too slow is named there alone. The
  // last lines of each, once.
  static void PrintJackServerLogs() {
    const char* tmp = std::getenv("TMPDIR");
    if (!tmp) return;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(tmp, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (!it->is_regular_file(ec) || name.rfind("jackd", 0) != 0 || it->path().extension() != ".log")
        continue;
      std::ifstream in(it->path());
      std::deque<std::string> last;
      for (std::string line; std::getline(in, line);) {
        last.push_back(line);
        if (last.size() > 30) last.pop_front();
      }
      std::cout << "*** the last lines of " << it->path().string() << ":\n";
      for (const std::string& line : last) std::cout << line << "\n";
      std::cout << "*** end of " << name << std::endl;
      in.close();
      std::filesystem::rename(it->path(), it->path().string() + ".printed", ec);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  mv7::test::IsolateEnvironment();
  mv7::test::InstallFaultTrace();
  mv7::test::StartWatchdog();
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new EachTest);
  int rc = RUN_ALL_TESTS();
  mv7::test::RemoveEnvironment();
  return rc;
}
