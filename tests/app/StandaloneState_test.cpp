// The standalone program's own state between runs (the real plug-in, fake devices): what the
// player changed is there at the next start, a damaged state changes nothing, is logged and kept
// aside, a failed write keeps the last good state; and a first start chooses JACK when a server
// answers.
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

#include "app/MainHost.h"
#include "app/StandaloneState.h"
#include "common/TestEnv.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/FakeAudioDevices.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/ManualUiLoop.h"
#include "support/Logger.h"

using mv7::app::IPlugAPPHost;
using mv7::app::MainHost;

namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Root passes a folder's missing write permission by CAP_DAC_OVERRIDE. While one of these lives,
// the calling thread works without it (its effective set only, so it can be taken back), and a
// folder without write permission stops it as it stops any user.
class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    if (::syscall(SYS_capget, &mHeader, mData) != 0) return;
    mSaved[0] = mData[0];
    mSaved[1] = mData[1];
    mData[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    mDropped = ::syscall(SYS_capset, &mHeader, mData) == 0;
  }
  ~WithoutPermissionOverride() {
    if (mDropped) ::syscall(SYS_capset, &mHeader, mSaved);
  }
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
  bool Dropped() const { return mDropped; }

 private:
  __user_cap_header_struct mHeader{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct mData[2]{};
  __user_cap_data_struct mSaved[2]{};
  bool mDropped = false;
};

struct StandaloneState : ::testing::Test {
  mv7::platform::ManualUiLoop loop;
  mv7::platform::FakeAudioSystem audio;
  mv7::platform::FakeMidiPorts midi;
  mv7::platform::DialogsFake dialogs;
  std::filesystem::path folder = mv7::test::MakeTempDir("config");
  std::function<bool()> jackAnswers;

  // One run of the program's host: made, settings loaded, its state read.
  std::unique_ptr<MainHost> Start() {
    audio.SetDevices(0, {{"Fake:Speakers", 0, 2, false, true, {44100, 48000}}});
    audio.SetDevices(1, {{"system", 2, 2, true, true, {48000}, 256}});
    mv7::app::AppServices s;
    s.uiLoop = &loop;
    s.makeAudio = [this](int driver) { return audio.MakeDevices(driver); };
    s.midi = &midi;
    s.dialogs = &dialogs;
    s.settingsIniPath = folder / "settings.ini";
    s.jackAnswers = jackAnswers;
    IPlugAPPHost* host = IPlugAPPHost::Create(s);
    auto main = std::make_unique<MainHost>(
        *host, std::vector<mv7::app::AudioDriverChoice>{{"Desktop"}, {"JACK", true}});
    host->LoadSettings();
    host->LoadProgramState();
    return main;
  }
  static IPlugAPPHost& Host() { return *IPlugAPPHost::Instance(); }
  static double Normalized(int param) { return Host().Plugin().ParamAt(param)->NormalizedValue(); }
  std::filesystem::path StateFile() const { return folder / mv7::app::kStateFileName; }
  static std::string Log() { return ReadText(Logger::TempFolder() + "/morva7.log"); }
};

constexpr int kParam = 0;

}  // namespace

TEST_F(StandaloneState, WhatThePlayerChangedIsThereAtTheNextStart) {
  double init = 0.0;
  {
    auto main = Start();
    EXPECT_NE(Log().find("ProgramState: none yet"), std::string::npos);
    init = Normalized(kParam);
    Host().Plugin().SetParamFromUI(kParam, init > 0.5 ? 0.1 : 0.9);
  }  // the program ends
  ASSERT_TRUE(std::filesystem::exists(StateFile()));
  {
    auto main = Start();
    EXPECT_NE(Log().find("ProgramState: loaded"), std::string::npos) << Log();
    EXPECT_NEAR(Normalized(kParam), init > 0.5 ? 0.1 : 0.9, 0.01);
  }
}

TEST_F(StandaloneState, ADamagedStateIsLoggedChangesNothingAndAGoodOneReplacesIt) {
  double init = 0.0;
  {
    auto main = Start();
    init = Normalized(kParam);
  }
  const std::string good = ReadText(StateFile());
  ASSERT_GT(good.size(), 40u);
  std::string flipped = good;
  flipped[30] = static_cast<char>(flipped[30] ^ 0x01);  // one bit of the payload: the checksum fails
  for (const std::string& damaged : {std::string("not a state"), good.substr(0, good.size() / 2), flipped}) {
    std::ofstream(StateFile(), std::ios::binary | std::ios::trunc) << damaged;
    auto main = Start();
    EXPECT_NE(Log().find("could not be read"), std::string::npos) << Log();
    EXPECT_EQ(Normalized(kParam), init);
    std::filesystem::path aside = StateFile();
    aside += mv7::app::kUnreadableStateSuffix;
    EXPECT_EQ(ReadText(aside), damaged) << "moved aside, not lost";
    EXPECT_FALSE(std::filesystem::exists(StateFile()));
  }
  // The last run ended and wrote a good state over the damaged one.
  std::string error;
  auto main = Start();
  ASSERT_EQ(mv7::app::LoadStandaloneState(StateFile(), Host().Plugin(), error), mv7::app::StateLoad::kLoaded)
      << error;
}

TEST_F(StandaloneState, AWriteThatFailsKeepsTheLastGoodState) {
  { auto main = Start(); }
  const std::string good = ReadText(StateFile());
  ASSERT_FALSE(good.empty());
  {
    WithoutPermissionOverride asAnyUser;
    ASSERT_TRUE(::geteuid() != 0 || asAnyUser.Dropped()) << "root could not set its override aside";
    auto main = Start();
    Host().Plugin().SetParamFromUI(kParam, 0.5);
    ::chmod(folder.c_str(), 0500);  // no new file can be made beside the state
  }
  ::chmod(folder.c_str(), 0700);
  EXPECT_NE(Log().find("ProgramState: NOT saved"), std::string::npos) << Log();
  EXPECT_EQ(ReadText(StateFile()), good);
}

TEST_F(StandaloneState, AFirstStartChoosesJackWhenAServerAnswersAndOnlyThen) {
  int asked = 0;
  jackAnswers = [&] {
    ++asked;
    return true;
  };
  {
    auto main = Start();
    Host().OpenDevices();
    EXPECT_EQ(Host().Settings().mAudioDriverType, mv7::app::kDriverJack);
  }
  EXPECT_EQ(asked, 1);
  {
    // Settings exist now: the user's choice stands, nothing is asked.
    std::ofstream(folder / "settings.ini", std::ios::trunc) << "[audio]\ndriver=0\n";
    auto main = Start();
    Host().OpenDevices();
    EXPECT_EQ(Host().Settings().mAudioDriverType, mv7::app::kDriverDesktop);
  }
  EXPECT_EQ(asked, 1);
  std::filesystem::remove(folder / "settings.ini");
  jackAnswers = [] { return false; };
  auto main = Start();
  Host().OpenDevices();
  EXPECT_EQ(Host().Settings().mAudioDriverType, mv7::app::kDriverDesktop);
}
