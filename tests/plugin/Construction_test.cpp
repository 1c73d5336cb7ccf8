// Construction: the build's configuration, what the constructor sets up, two instances in one
// process (independent objects, the once-per-process steps run once even when created from two
// threads at once), and the standalone diagnostic dumps that end the process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "Morva7Fixture.h"
#include "common/TestEnv.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "plugin/PluginConfigs.h"
#include "plugin/StartupSteps.h"
#include "support/Logger.h"

using mv7::plugin::Morva7;
using mv7::test::MakeMorvaHarness;
using mv7::test::Rms;
namespace params = mv7::params;

TEST(Construction, InstrumentStandaloneConfiguration) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  EXPECT_EQ(p.PluginName(), "Morva-7");
  EXPECT_EQ(p.ProductName(), "Morva-7");
  EXPECT_EQ(p.UniqueId(), 0x4D563037);  // 'MV07'
  EXPECT_EQ(p.MakerId(), FourCharCode("Vqzt"));
  EXPECT_EQ(p.Version(), 0x0001000F);
  EXPECT_EQ(p.ApiKind(), iplug::kApiStandalone);
  EXPECT_TRUE(p.HasEditor());
  EXPECT_TRUE(p.HostMayResize());
  EXPECT_TRUE(p.IsInstrument());
  EXPECT_TRUE(p.DoesMidiIn());
  EXPECT_TRUE(p.DoesMidiOut());
  EXPECT_EQ(p.Latency(), 0);
  EXPECT_EQ(p.NChannels(iplug::kInput), 0);
  EXPECT_EQ(p.NChannels(iplug::kOutput), 2);
  EXPECT_EQ(p.NParams(), params::kNumParams);
  EXPECT_EQ(p.EditorWidth(), 1180);
  EXPECT_EQ(p.EditorHeight(), 760);
  EXPECT_EQ(p.MinWidth(), 910);
  EXPECT_EQ(p.MinHeight(), 650);
  EXPECT_EQ(p.MaxWidth(), 100000);
  EXPECT_EQ(p.MaxHeight(), 100000);
  EXPECT_EQ(p.MaxJSStringLength(), 262144);
  EXPECT_TRUE(p.Lower().IsLowerPart());
  EXPECT_FALSE(p.Upper().IsLowerPart());
  EXPECT_STREQ(p.ParamAt(params::MasterVolume)->Name(), "Master") << "parameters are declared";
  EXPECT_EQ(h.Loop().ActiveTimerCount(), 1) << "the idle timer runs";

  const PluginConfig fx = mv7::plugin::EffectConfig();
  EXPECT_EQ(fx.channelIo, "2-2");
  EXPECT_EQ(fx.pluginName, "Morva-7 FX");
  EXPECT_EQ(fx.uniqueId, FourCharCode("MVfx"));
  EXPECT_FALSE(fx.midiIn);
  EXPECT_FALSE(fx.midiOut);
  EXPECT_EQ(fx.pluginType, 0);
  EXPECT_EQ(fx.minWidth, 900);
  EXPECT_EQ(fx.maxWidth, 900);
  EXPECT_EQ(fx.minHeight, 200);
  EXPECT_EQ(fx.maxHeight, 200);
}

TEST(Construction, ConstructorAndResetAreLogged) {
  auto h = MakeMorvaHarness();
  h.Reset(44100.0, 32);
  std::ifstream in(Logger::Instance().Path());
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_NE(text.str().find("ctor: kNumParams=378, maxJSStringLength=262144"), std::string::npos);
  EXPECT_NE(text.str().find("OnReset: sampleRate=44100.0"), std::string::npos);
  EXPECT_NE(text.str().find("OnReset: done (OS=1x, poly=8)"), std::string::npos);
}

TEST(Construction, TwoInstancesAreIndependentAndOnceOnlyStepsRunOnce) {
  auto a = MakeMorvaHarness();
  auto b = MakeMorvaHarness();
  const auto runs = mv7::plugin::GetOnceStepRuns();
  EXPECT_EQ(runs.crashHandler, 1);
  EXPECT_EQ(runs.midiProbe, 1);

  mv7::test::SetParamReal(a, params::KeyMode, 3);
  EXPECT_EQ(b.Api().ParamAt(params::KeyMode)->Value(), 0.0);
  a.Reset(48000.0, 64);
  b.Reset(48000.0, 64);
  a.PushMidi(MidiMsg::NoteOn(0, 60, 100));
  a.RenderBlocks(50);
  b.RenderBlocks(50);
  EXPECT_GT(Rms(a.Output(0), 1000), 0.01);
  EXPECT_EQ(Rms(b.Output(0)), 0.0);
  EXPECT_EQ(a.Plugin<Morva7>().Lower().CountHeldNotes(), 1);
  EXPECT_EQ(b.Plugin<Morva7>().Upper().CountHeldNotes(), 0);
}

TEST(Construction, InstancesCreatedOnTwoThreadsRunTheOnceStepsOnce) {
  std::unique_ptr<Morva7> first, second;
  std::thread t1([&] { first = mv7::plugin::CreatePluginInstance({}); });
  std::thread t2([&] { second = mv7::plugin::CreatePluginInstance({}); });
  t1.join();
  t2.join();
  ASSERT_TRUE(first && second);
  EXPECT_NE(first.get(), second.get());
  EXPECT_EQ(mv7::plugin::GetOnceStepRuns().midiProbe, 1);
  EXPECT_EQ(mv7::plugin::GetOnceStepRuns().crashHandler, 1);
  EXPECT_EQ(first->NParams(), params::kNumParams);
  EXPECT_EQ(second->NParams(), params::kNumParams);
}

TEST(Construction, TheMidiStackIsReportedOncePerProcess) {
  mv7::platform::FakeMidiStack stack;
  mv7::platform::FakeMidiPorts ports;
  iplug::InstanceInfo info;
  info.midiStack = &stack;
  info.midiPorts = &ports;
  auto first = mv7::plugin::CreatePluginInstance(info);
  auto second = mv7::plugin::CreatePluginInstance(info);
  ASSERT_TRUE(first && second);
  EXPECT_EQ(stack.jackQuestions, 1);
  std::ifstream in(Logger::Instance().Path());
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  for (const char* line : {"MidiStack: Linux 6.1.0-test", "MidiStack: link API: Fake",
                           "MidiStack: JACK server 'default': not running (none started)"}) {
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << line;
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << line << " twice";
  }
}

namespace {

std::string ReadAll(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void CreateAndKeep() {
  auto p = mv7::plugin::CreatePluginInstance({});
  std::exit(42);  // the constructor returned: no dump ended the process
}

}  // namespace

using ConstructionDeathTest = ::testing::Test;

TEST(ConstructionDeathTest, CurvesDumpAloneEndsTheProcessWithZero) {
  const auto dir = mv7::test::MakeTempDir("dump");
  const auto curves = dir / "curves.txt";
  ::setenv("MV7_DUMP_CURVES_PATH", curves.c_str(), 1);
  EXPECT_EXIT(CreateAndKeep(), ::testing::ExitedWithCode(0), "");
  EXPECT_TRUE(std::filesystem::exists(curves));
  EXPECT_FALSE(std::filesystem::exists(dir / "schema.json"));
  EXPECT_FALSE(ReadAll(curves).empty());
}

TEST(ConstructionDeathTest, BothDumpsAreWrittenThenTheProcessEnds) {
  const auto dir = mv7::test::MakeTempDir("dump");
  ::setenv("MV7_DUMP_SCHEMA_PATH", (dir / "schema.json").c_str(), 1);
  ::setenv("MV7_DUMP_CURVES_PATH", (dir / "curves.txt").c_str(), 1);
  EXPECT_EXIT(CreateAndKeep(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(ReadAll(dir / "schema.json").front(), '[');
  EXPECT_FALSE(ReadAll(dir / "curves.txt").empty());
}

TEST(ConstructionDeathTest, AnUnwritableDumpEndsTheProcessWithFailureAndIsLogged) {
  const auto dir = mv7::test::MakeTempDir("dump");
  std::ofstream(dir / "a-file") << "x";  // a folder that is a file: no write can succeed, even as root
  ::setenv("MV7_DUMP_SCHEMA_PATH", (dir / "a-file" / "schema.json").c_str(), 1);
  ::setenv("MV7_DUMP_CURVES_PATH", (dir / "curves.txt").c_str(), 1);
  EXPECT_EXIT(CreateAndKeep(), ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(ReadAll(dir / "curves.txt").empty()) << "the other dump is still written";
  const std::string log = ReadAll(std::filesystem::path(Logger::TempFolder()) / "morva7.log");
  EXPECT_NE(log.find("ctor: could not write the parameter schema to"), std::string::npos);
}

TEST(ConstructionDeathTest, WithoutDumpVariablesTheConstructorReturns) {
  ::unsetenv("MV7_DUMP_SCHEMA_PATH");
  ::unsetenv("MV7_DUMP_CURVES_PATH");
  EXPECT_EXIT(CreateAndKeep(), ::testing::ExitedWithCode(42), "");
}
