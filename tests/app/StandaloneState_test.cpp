// The standalone program's own state between runs (the real plug-in, fake devices): what the
// player changed is there at the next start, a damaged state changes nothing, is logged and kept
// aside (and never written over when it cannot be), a failed write keeps the last good state, an
// edit is written soon after it without waiting for the end; and until the user picks a driver each
// start chooses JACK when a server answers.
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

std::size_t CountOf(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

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

TEST_F(StandaloneState, UntilTheUserPicksADriverEachStartTakesJackWhenAServerAnswers) {
  bool server = false;
  int asked = 0;
  jackAnswers = [&] {
    ++asked;
    return server;
  };
  // One start after another, as the user might have them; the settings file stays between them.
  const struct {
    bool server;
    const char* file;  // written before the start (nullptr: as the last start left it)
    mv7::app::AudioDriverType expected;
    int asks;
  } starts[] = {
      {false, nullptr, mv7::app::kDriverDesktop, 1},  // a first start, no server
      {true, nullptr, mv7::app::kDriverJack, 1},      // the program's pick above was not the user's
      {false, nullptr, mv7::app::kDriverDesktop, 1},
      // The user's pick stands, whatever answers; nothing is asked.
      {true, "[audio]\ndriver=0\nuserdriver=1\n", mv7::app::kDriverDesktop, 0},
      {false, "[audio]\ndriver=1\nuserdriver=1\n", mv7::app::kDriverJack, 0},
      // A file an earlier version wrote cannot tell whose pick it holds: the program picks.
      {true, "[audio]\ndriver=0\n", mv7::app::kDriverJack, 1},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.file ? start.file : "(as left)");
    server = start.server;
    asked = 0;
    if (start.file) std::ofstream(folder / "settings.ini", std::ios::trunc) << start.file;
    auto main = Start();
    Host().OpenDevices();
    EXPECT_EQ(Host().Settings().mAudioDriverType, start.expected);
    EXPECT_EQ(asked, start.asks);
    const bool userPick = start.file && std::string(start.file).find("userdriver=1") != std::string::npos;
    EXPECT_EQ(ReadText(folder / "settings.ini").find("userdriver=1") != std::string::npos, userPick);
  }
}

TEST_F(StandaloneState, AnEditIsWrittenSoonAfterThePlayerStopsAndSurvivesAKill) {
  std::string killed;
  double edited = 0.0;
  {
    auto main = Start();
    loop.Advance(5000);
    EXPECT_FALSE(std::filesystem::exists(StateFile())) << "nothing changed, nothing written";
    edited = Normalized(kParam) > 0.5 ? 0.1 : 0.9;
    Host().Plugin().SetParamFromUI(kParam, edited);
    loop.Advance(5000);
    killed = ReadText(StateFile());  // what a kill now would leave
    ASSERT_FALSE(killed.empty());
    const std::size_t saves = CountOf(Log(), "ProgramState: saved");
    loop.Advance(5000);
    EXPECT_EQ(CountOf(Log(), "ProgramState: saved"), saves) << "a state that holds still is written once";
  }
  std::ofstream(StateFile(), std::ios::binary | std::ios::trunc) << killed;  // as if the end never came
  auto main = Start();
  EXPECT_NEAR(Normalized(kParam), edited, 0.01);
}

TEST_F(StandaloneState, AStateThatKeepsChangingIsWrittenWithinAFewSeconds) {
  auto main = Start();
  for (int tick = 0; tick < IPlugAPPHost::kStateLatestTicks + 1; ++tick) {
    Host().Plugin().SetParamFromUI(kParam, tick % 2 ? 0.2 : 0.8);
    loop.Advance(IPlugAPPHost::kStateWatchMs);
  }
  EXPECT_TRUE(std::filesystem::exists(StateFile()));
}

TEST_F(StandaloneState, AStateThatCouldNotBeMovedAsideIsNeverWrittenOver) {
  const std::string foreign = "a state of another kind";
  std::ofstream(StateFile(), std::ios::binary) << foreign;
  std::filesystem::path aside = StateFile();
  aside += mv7::app::kUnreadableStateSuffix;
  std::filesystem::create_directories(aside / "in the way");  // the move fails: a folder is there
  {
    auto main = Start();
    Host().Plugin().SetParamFromUI(kParam, 0.3);
    loop.Advance(10000);
  }
  EXPECT_EQ(ReadText(StateFile()), foreign);
  EXPECT_NE(Log().find("this run's state is not saved"), std::string::npos) << Log();
  EXPECT_EQ(Log().find("ProgramState: saved"), std::string::npos) << Log();
}
