// The API base: configuration, the order of work in the 20 ms tick, the parameter paths from
// the editor and from the audio thread, and the editor's MIDI, SysEx and message paths.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "RecordingApi.h"
#include "platform/fakes/ManualUiLoop.h"

using mv7::platform::ManualUiLoop;
using mv7::test::RecordingApi;
using mv7::test::RecordingConfig;
using Calls = std::vector<std::string>;

TEST(ApiBase, KeepsTheConfigurationWithNamesCutAndLimitsOrdered) {
  PluginConfig c = RecordingConfig();
  c.pluginName = std::string(200, 'n');
  c.minWidth = 900;
  c.maxWidth = 300;  // given the wrong way round
  c.minHeight = 500;
  c.maxHeight = 100;
  c.hasEditor = true;
  c.hostMayResize = true;
  RecordingApi api(nullptr, iplug::kApiStandalone, c);
  EXPECT_EQ(api.PluginName(), std::string(128, 'n'));
  EXPECT_EQ(api.ProductName(), "Recorder");
  EXPECT_EQ(api.UniqueId(), 0x4D563037);  // 'M' 'V' '0' '7'
  EXPECT_EQ(api.MakerId(), 0x56717A74);   // 'V' 'q' 'z' 't'
  EXPECT_EQ(api.Version(), 0x0001000F);
  EXPECT_EQ(api.VersionNumber(), 0x0001000F);
  EXPECT_EQ(api.VersionNumber(true), 10015);
  EXPECT_EQ(api.ApiKind(), iplug::kApiStandalone);
  EXPECT_TRUE(api.HasEditor());
  EXPECT_TRUE(api.HostMayResize());
  EXPECT_EQ(api.EditorWidth(), 1180);
  EXPECT_EQ(api.EditorHeight(), 760);
  EXPECT_EQ(api.MinWidth(), 300);
  EXPECT_EQ(api.MaxWidth(), 900);
  EXPECT_EQ(api.MinHeight(), 100);
  EXPECT_EQ(api.MaxHeight(), 500);
  EXPECT_EQ(api.HostVersion(), 0);
  EXPECT_EQ(api.HostName(), "");
  ASSERT_EQ(api.NPresets(), 1);
  EXPECT_EQ(api.PresetAt(0)->name, "empty");
  EXPECT_FALSE(api.PresetAt(0)->initialized);
}

TEST(ApiBase, TickWithEmptyQueuesCallsOnlyTheIdleHook) {
  ManualUiLoop loop;
  RecordingApi api(&loop);
  api.StartIdleTimer();
  loop.Advance(19);
  EXPECT_TRUE(api.calls.empty());
  loop.Advance(1);
  EXPECT_EQ(api.calls, Calls{"idle"});
  loop.Advance(40);
  EXPECT_EQ(api.calls, (Calls{"idle", "idle", "idle"}));
}

TEST(ApiBase, FullTickDrainsParametersThenMidiThenSysExThenIdles) {
  ManualUiLoop loop;
  RecordingApi api(&loop);
  api.StartIdleTimer();
  // The audio thread's side, filled in an order unlike the drain order.
  const std::array<std::uint8_t, 4> sysex{0xF0, 0x41, 0x10, 0xF7};
  ASSERT_TRUE(api.QueueSysExToUI(SysExMsg{0, 4, sysex.data()}));
  ASSERT_TRUE(api.QueueMidiToUI(MidiMsg::NoteOn(0, 60, 100)));
  api.QueueParamChangeToUI(2, 12.5, false);
  ASSERT_TRUE(api.QueueMidiToUI(MidiMsg::ControlChange(1, 7, 64)));
  api.QueueParamChangeToUI(1, 0.75, true);  // normalised: mapped to choice 3 of 0..4

  loop.Advance(20);
  EXPECT_EQ(api.calls, (Calls{"param 2 12.5 real", "param 1 3 real", "midi 144 60 100", "midi 177 7 64",
                              "sysex 4", "idle"}));
  EXPECT_EQ(api.lastSysEx, std::vector<std::uint8_t>(sysex.begin(), sysex.end()));
  api.calls.clear();
  loop.Advance(20);
  EXPECT_EQ(api.calls, Calls{"idle"}) << "everything was drained in one tick";
}

TEST(ApiBase, PluginBuildTickLeavesParameterChangesToTheHost) {
  ManualUiLoop loop;
  RecordingApi api(&loop, iplug::kApiVst3);
  api.StartIdleTimer();
  api.QueueParamChangeToUI(0, 0.5, false);
  ASSERT_TRUE(api.QueueMidiToUI(MidiMsg::NoteOff(0, 60)));
  loop.Advance(20);
  EXPECT_EQ(api.calls, (Calls{"midi 128 60 0", "idle"}));
}

TEST(ApiBase, ThirtyThirdMidiMessageBetweenTwoTicksIsDroppedAndTheRestArriveInOrder) {
  ManualUiLoop loop;
  RecordingApi api(&loop);
  api.StartIdleTimer();
  for (int i = 0; i < 33; ++i) EXPECT_EQ(api.QueueMidiToUI(MidiMsg::NoteOn(0, i, 1)), i < 32);
  loop.Advance(20);
  Calls expected;
  for (int i = 0; i < 32; ++i) expected.push_back("midi 144 " + std::to_string(i) + " 1");
  expected.push_back("idle");
  EXPECT_EQ(api.calls, expected);
}

TEST(ApiBase, SysExToTheEditorOf512BytesArrivesWhole) {
  ManualUiLoop loop;
  RecordingApi api(&loop);
  api.StartIdleTimer();
  std::vector<std::uint8_t> big(512);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
  ASSERT_TRUE(api.QueueSysExToUI(SysExMsg{0, 512, big.data()}));
  std::vector<std::uint8_t> tooBig(513, 1);
  EXPECT_FALSE(api.QueueSysExToUI(SysExMsg{0, 513, tooBig.data()}));
  loop.Advance(20);
  EXPECT_EQ(api.calls, (Calls{"sysex 512", "idle"}));
  EXPECT_EQ(api.lastSysEx, big);
}

TEST(ApiBase, RestartingTheIdleTimerLeavesOneTimerAndDestructionStopsIt) {
  ManualUiLoop loop;
  {
    RecordingApi api(&loop);
    api.StartIdleTimer();
    api.StartIdleTimer();
    EXPECT_EQ(loop.ActiveTimerCount(), 1);
    EXPECT_TRUE(api.IdleTimerRunning());
    loop.Advance(20);
    EXPECT_EQ(api.calls, Calls{"idle"});
  }
  EXPECT_EQ(loop.ActiveTimerCount(), 0);
  loop.Advance(100);  // a tick now would reach a destroyed object
}

TEST(ApiBase, NoUiLoopMeansNoTimer) {
  RecordingApi api(nullptr);
  api.StartIdleTimer();
  EXPECT_FALSE(api.IdleTimerRunning());
}

TEST(ApiBase, SetParamValueStoresNotifiesHostThenPlugin) {
  RecordingApi api(nullptr);
  api.SetParamValue(1, 0.62);  // 5 choices: round(0.62 * 4) = 2
  EXPECT_EQ(api.ParamAt(1)->Value(), 2.0);
  EXPECT_EQ(api.calls, (Calls{"host 1 0.62", "change 1 UI"}));
  api.calls.clear();
  api.SetParamValue(2, 1.5);  // outside 0..1: the shape's result is clamped to the range
  EXPECT_EQ(api.ParamAt(2)->Value(), 100.0);
  EXPECT_EQ(api.calls, (Calls{"host 2 1.5", "change 2 UI"}));
  api.calls.clear();
  api.SetParamValue(3, 0.5);
  api.SetParamValue(-1, 0.5);
  EXPECT_TRUE(api.calls.empty());
}

TEST(ApiBase, SetParamFromUITellsTheEditorSideLast) {
  RecordingApi api(nullptr);
  api.BeginParamChangeFromUI(0);
  api.SetParamFromUI(0, 0.4);
  api.EndParamChangeFromUI(0);
  EXPECT_DOUBLE_EQ(api.ParamAt(0)->Value(), 0.4);
  EXPECT_EQ(api.calls, (Calls{"begin 0", "host 0 0.4", "change 0 UI", "fromUI 0 UI", "end 0"}));
  api.calls.clear();
  api.BeginParamChangeFromUI(7);
  api.SetParamFromUI(7, 0.4);
  api.EndParamChangeFromUI(7);
  EXPECT_TRUE(api.calls.empty());
}

TEST(ApiBase, ParamChangesFromTheAudioThreadAreDroppedOnceTheQueueIsFull) {
  RecordingApi api(nullptr);
  for (int i = 0; i < 513; ++i) api.QueueParamChangeToUI(0, i / 1000.0, false);
  api.QueueParamChangeToUI(99, 0.5, true);  // no such parameter: nothing queued
  EXPECT_EQ(api.mParamChangesToUI.Size(), 512);
  iplug::ParamChangeToUI last{};
  iplug::ParamChangeToUI item{};
  while (api.mParamChangesToUI.Pop(item)) last = item;
  EXPECT_EQ(last.index, 0);
  EXPECT_DOUBLE_EQ(last.value, 0.511);
}

TEST(ApiBase, ReportAllParamsToHostInIndexOrder) {
  RecordingApi api(nullptr);
  api.ParamAt(1)->Set(4.0);
  api.ReportAllParamsToHost();
  EXPECT_EQ(api.calls, (Calls{"host 0 0.25", "host 1 1", "host 2 0.5"}));
}

TEST(ApiBase, EditorResizeRequests) {
  RecordingApi api(nullptr);
  EXPECT_TRUE(api.RequestEditorResize(1000, 700, false));
  EXPECT_TRUE(api.calls.empty()) << "nothing is resized without the host";
  api.resizeResult = false;
  EXPECT_FALSE(api.RequestEditorResize(1000, 700, true));
  EXPECT_EQ(api.calls, Calls{"resize 1000x700"});
}

TEST(ApiBase, EditorMidiAndSysExWaitForTheAudioThread) {
  RecordingApi api(nullptr);
  api.SendMidiFromUI(MidiMsg::NoteOn(2, 64, 90));
  for (int i = 0; i < 40; ++i) api.QueueMidiFromUI(MidiMsg::NoteOff(0, i));  // 31 fit, the rest drop
  MidiMsg m;
  ASSERT_TRUE(api.PopMidiFromUI(m));
  EXPECT_EQ(m, MidiMsg::NoteOn(2, 64, 90));
  int count = 0;
  while (api.PopMidiFromUI(m)) ++count;
  EXPECT_EQ(count, 31);

  std::vector<std::uint8_t> bytes(512, 0x55);
  EXPECT_TRUE(api.SendSysExFromUI(SysExMsg{0, 512, bytes.data()}));
  EXPECT_FALSE(api.QueueSysExFromUI(SysExMsg{0, 513, bytes.data()}));
  EXPECT_FALSE(api.QueueSysExFromUI(SysExMsg{0, -4, bytes.data()}));
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(api.QueueSysExFromUI(SysExMsg{0, 1, bytes.data()}));
  EXPECT_FALSE(api.QueueSysExFromUI(SysExMsg{0, 1, bytes.data()})) << "the fifth does not fit";
  SysExRecord r;
  ASSERT_TRUE(api.PopSysExFromUI(r));
  EXPECT_EQ(r.size, 512);
  EXPECT_EQ(std::vector<std::uint8_t>(r.data, r.data + 512), bytes);
}

TEST(ApiBase, MessagesFromTheEditorReachOnMessage) {
  RecordingApi api(nullptr);
  const char payload[] = "abc";
  api.SendMessageFromUI(222, -1, 3, payload);
  EXPECT_EQ(api.calls, Calls{"message 222 -1 3"});
}

TEST(ApiBase, StateMatches) {
  RecordingApi api(nullptr);  // values 0.25, 0, 0
  const std::vector<double> same{9.0, 0.25, 0.0, 0.000001};
  EXPECT_TRUE(api.StateMatches(same, 1));
  const std::vector<double> off{0.25, 0.0, 0.0001};
  EXPECT_FALSE(api.StateMatches(off, 0));
  EXPECT_FALSE(api.StateMatches(same, 2)) << "too few values";
  PluginConfig none = RecordingConfig();
  none.nParams = 0;
  RecordingApi empty(nullptr, iplug::kApiStandalone, none);
  EXPECT_TRUE(empty.StateMatches({}, 0));
}

TEST(ApiBase, KeyedParameterRoutinesSetThroughTheFullParameterPath) {
  PluginConfig c = RecordingConfig();
  c.nParams = 378;
  RecordingApi api(nullptr, iplug::kApiStandalone, c);
  api.calls.clear();
  nlohmann::json changes = nlohmann::json::object();
  const nlohmann::json patch = {{"patch.keyMode", 1.0}, {"patch.balance", 0.25}};
  const int set = mv7::params::ApplyKeyedParams(api, patch, mv7::params::kPatchParamKeys, 3, 0, changes);
  EXPECT_EQ(set, 2);
  // "patch.keyMode" is index 3, "patch.balance" index 5; each change is stored, announced to
  // the host and then to the plug-in.
  EXPECT_EQ(api.calls, (Calls{"host 3 1", "change 3 UI", "host 5 0.25", "change 5 UI"}));
  EXPECT_EQ(api.ParamAt(5)->Value(), 0.25);
}
