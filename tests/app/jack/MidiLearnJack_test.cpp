// MIDI learn end to end on a JACK server of the test's own: a knob box of another program is
// the standalone instrument's MIDI input; with learning on, turning its knob assigns the
// controller to the chosen parameter, and afterwards the knob moves that parameter on the
// audio thread and the idle tick shows the new value on the page.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <thread>

#include "app/AppHost.h"
#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "params/ParamId.h"
#include "platform/fakes/DialogsFake.h"
#include "platform/fakes/FakeWebView.h"
#include "platform/fakes/ManualUiLoop.h"
#include "platform/rtaudio/RtAudioDevices.h"
#include "platform/rtmidi/RtMidiPorts.h"
#include "plugin/Morva7.h"
#include "plugin/framework/IPlugAPIBase.h"
#include "plugin/harness/PageScripts.h"

namespace {

using mv7::test::JackServer;

// The bytes are taken by value so a braced list can be passed in, and the MIDI library's send is
// handed a pointer to that copy.
void Send(RtMidiOut& out, std::vector<unsigned char> message) { out.sendMessage(&message); }

// Runs the UI loop's 20 ms ticks (the test's thread is the UI thread) until `done` holds.
bool TickUntil(mv7::platform::ManualUiLoop& loop, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + mv7::test::Within(std::chrono::seconds(20));
  while (std::chrono::steady_clock::now() < deadline) {
    // Each pass advances the fake loop by one idle tick, so the program's timers run on this
    // thread, while the 5 ms sleep gives JACK's threads real time to deliver the knob's messages
    // between ticks.
    loop.Advance(iplug::kIdleTimerMs);
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

TEST(MidiLearnJack, ALearnedKnobOfAnotherProgramMovesItsParameterAndReachesThePage) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  // 64-frame periods at 48 kHz, matched by sr and buffer in the settings below, so the stream
  // opens on the server's own rate and period.
  JackServer jack(48000, 64);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();

  RtMidiOut knobs(RtMidi::UNIX_JACK, "mv7-knobs");
  knobs.openVirtualPort("out");

  const std::filesystem::path ini = mv7::test::MakeTempDir("config") / "settings.ini";
  // The settings choose JACK and name the knob box's port as MIDI input, so StartUp opens it
  // without any page.
  std::ofstream(ini) << "[audio]\ndriver=1\nuserdriver=1\noutdev=Default Device\nsr=48000\nbuffer=64\n"
                        "[midi]\nindev=mv7-knobs:out\n";

  mv7::platform::ManualUiLoop loop;
  mv7::platform::FakeWebViewFactory views;
  mv7::platform::RtMidiPorts midi(mv7::platform::MidiApiChoice::kJack);
  mv7::platform::DialogsFake dialogs;
  mv7::app::AppServices services;
  services.uiLoop = &loop;
  services.webViews = &views;
  services.makeAudio = &mv7::platform::MakeRtAudioDevices;
  services.midi = &midi;
  services.dialogs = &dialogs;
  services.settingsIniPath = ini;
  auto host = std::make_unique<mv7::app::IPlugAPPHost>(services);
  ASSERT_TRUE(host->StartUp());
  ASSERT_EQ(host->Midi().MergedInputNames(), (std::vector<std::string>{"mv7-knobs:out"}));
  ASSERT_TRUE(host->ReopenAudio()) << (dialogs.Messages().empty() ? "" : dialogs.Messages()[0].text) << "\n"
                                   << jack.ServerLog();
  // The knob box must be connected before its first message is sent, or that message goes nowhere.
  ASSERT_TRUE(jack.WaitForConnection("mv7-knobs:out"));

  auto& synth = dynamic_cast<mv7::plugin::Morva7&>(host->Plugin());
  int parent = 0;
  synth.OpenWindow(&parent);
  mv7::platform::FakeWebView* page = views.Current();
  ASSERT_NE(page, nullptr);
  // The fake page has to finish creation and navigation before it takes scripts, and the value
  // check below reads those scripts.
  page->CompleteCreation();
  page->CompleteNavigation(true);

  constexpr int kTarget = mv7::params::VCFCutoff;
  constexpr int kKnob = 74;
  // Learning is on and the target chosen before the knob turns: CC 74 at value 10 then only
  // assigns the controller, and its value is not checked.
  ASSERT_TRUE(synth.HandleMidiLearnRequest(R"({"op":"setActive","active":true})"));
  ASSERT_TRUE(
      synth.HandleMidiLearnRequest(R"({"op":"selectTarget","paramIdx":)" + std::to_string(kTarget) + "}"));
  Send(knobs, {0xB0, kKnob, 10});
  ASSERT_TRUE(TickUntil(loop, [&] { return synth.CcCacheEntry(kTarget) == kKnob; }))
      << "the knob was not learned";
  // Learning one controller clears the chosen target.
  EXPECT_EQ(synth.MidiLearnTarget(), -1);
  ASSERT_TRUE(synth.HandleMidiLearnRequest(R"({"op":"setActive","active":false})"));
  // Drains the scripts sent so far, so any value read below was sent after the knob moved.
  page->TakeScripts();

  synth.SetKnobMode(mv7::midilink::kKnobJump);
  Send(knobs, {0xB0, kKnob, 100});
  // In jump mode the parameter takes the knob's value directly: 100 of 127 is about 0.7874.
  const double wanted = 100 / 127.0;
  double shown = -1.0;
  ASSERT_TRUE(TickUntil(loop,
                        [&] {
                          // Keeps the last value shown for the target among all scripts drained
                          // this tick.
                          for (const mv7::test::PageParamValue& v :
                               mv7::test::ParamValuesIn(page->TakeScripts()))
                            if (v.index == kTarget) shown = v.normalized;
                          return std::abs(shown - wanted) < 1e-5;
                        }))
      << "the page last showed " << shown;
  EXPECT_NEAR(synth.ParamAt(kTarget)->NormalizedValue(), wanted, 1e-9);

  // The window closes while the host still exists, and the host goes before the knob box and the
  // server leave at the end of scope.
  synth.CloseEditorWindow();
  host.reset();
}

}  // namespace
