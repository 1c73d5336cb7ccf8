// The fixture of the tests that run the real program on a JACK server of the test's own, each
// under an X server of its own and in a folder of its own (mDir). Skipped where the program is
// not built or jackd is not installed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "platform/XvfbServer.h"

namespace mv7::test {

struct ProgramOnJackTest : ::testing::Test {
  void SetUp() override {
#ifndef MV7_PROGRAM_PATH
    GTEST_SKIP() << "the program is not built in this configuration";
#endif
    if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
    ASSERT_TRUE(mXvfb.Ok());
    mDir = MakeTempDir("run");
  }
  XvfbServer mXvfb;
  std::filesystem::path mDir;
};

}  // namespace mv7::test
