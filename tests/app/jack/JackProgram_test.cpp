// The real program on a JACK server of the test's own, each test under an X server of its own,
// as a musician meets it: a first start on JACK takes the server's rate and period, opens its
// window whatever the audio does (saying what failed without a box that waits) and ends cleanly
// on SIGTERM and SIGINT; its MIDI clients carry the program's name and exist only while a port is
// chosen; a keyboard that leaves and comes back plays again; and OK in Preferences with nothing
// changed, or Apply, leaves the connections another program made to its outputs.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/jack/ProgramOnJackTest.h"
#include "common/JackRecorder.h"
#include "common/JackServer.h"
#include "common/ProgramLog.h"
#include "common/ProgramRun.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "platform/XvfbServer.h"
#include "support/Logger.h"

#ifdef MV7_PROGRAM_PATH
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "common/XKeys.h"
#endif

namespace {

using mv7::test::CountInLog;
using mv7::test::FindWindow;
using mv7::test::JackServer;
using mv7::test::LogText;
using mv7::test::ProgramGuard;
using mv7::test::ReadText;
using mv7::test::Spawn;
using mv7::test::TypeKey;
using mv7::test::Wait;
using mv7::test::WaitForLog;

#ifdef MV7_PROGRAM_PATH

std::filesystem::path SettingsIni() {
  return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Morva-7" / "settings.ini";
}

void WriteSettings(const std::string& text) {
  std::filesystem::create_directories(SettingsIni().parent_path());
  std::ofstream(SettingsIni()) << text;
}

// Whether JACK knows a client of that name now (a client without ports shows in no port list).
bool ClientExists(const std::string& name) {
  jack_status_t status{};
  jack_client_t* me = jack_client_open("mv7-test-look", JackNoStartServer, &status);
  if (!me) return false;
  char* uuid = jack_get_uuid_for_client_name(me, name.c_str());
  const bool there = uuid != nullptr;
  if (uuid) jack_free(uuid);
  jack_client_close(me);
  return there;
}

// One name a line, for a failure's message.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& n : names) text += n + "\n";
  return text;
}

// The ports connected to `port`, sorted.
std::vector<std::string> ConnectionsOf(const JackServer& jack, const std::string& port) {
  std::vector<std::string> peers = jack.Connections(port);
  std::sort(peers.begin(), peers.end());
  return peers;
}

// Within the test's time (common/TestTime.h).
bool WaitFor(const std::function<bool()>& ready, int timeoutMs = 30000) {
  return mv7::test::WaitUntil(ready, std::chrono::milliseconds(timeoutMs), std::chrono::milliseconds(50));
}

Window WaitForWindow(Display* d, const char* name, int timeoutMs = 60000) {
  Window w = 0;
  WaitFor([&] { return (w = FindWindow(d, DefaultRootWindow(d), name)) != 0; }, timeoutMs);
  return w;
}

#endif

struct JackProgram : mv7::test::ProgramOnJackTest {};

}  // namespace

#ifdef MV7_PROGRAM_PATH

TEST_F(JackProgram, AFirstStartTakesTheServersRateAndPeriodOpensTheWindowAndEndsOnSigterm) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  WriteSettings("[audio]\ndriver=1\nuserdriver=1\n");  // JACK chosen; the rate and buffer never set
  const pid_t pid = Spawn({MV7_PROGRAM_PATH}, mDir / "out.txt");
  ProgramGuard guard{pid};
  ASSERT_TRUE(jack.WaitForPort("Morva-7:outport 1", std::chrono::seconds(60))) << LogText();
  EXPECT_TRUE(WaitForLog("OpenAudioStream: JACK running (in=0 out=0 sr=48000 buffer=256")) << LogText();
  Display* d = XOpenDisplay(mXvfb.Display().c_str());
  ASSERT_NE(d, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  EXPECT_NE(WaitForWindow(d, "Morva-7"), 0u);
  EXPECT_EQ(FindWindow(d, DefaultRootWindow(d), "Audio"), 0u) << "audio runs: nothing to say";
  XCloseDisplay(d);

  // No MIDI port is chosen: neither the devices nor the link keep a client that JACK would wake
  // every period (listings for the page come and go). The audio client shows the look works.
  EXPECT_TRUE(ClientExists("Morva-7"));
  for (const char* client : {"Morva-7 MIDI in", "Morva-7 MIDI out", "Morva-7 link", "RtMidi Input Client",
                             "RtMidi Output Client"}) {
    EXPECT_TRUE(WaitFor([&] { return !ClientExists(client); })) << client;
  }

  ::kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid, 30000), 0) << ReadText(mDir / "out.txt");
  guard.pid = -1;
  const std::string ini = ReadText(SettingsIni());
  EXPECT_NE(ini.find("sr=48000"), std::string::npos) << ini;
  EXPECT_NE(ini.find("buffer=256"), std::string::npos) << ini;
  EXPECT_EQ(CountInLog("FATAL"), 0);
}

TEST_F(JackProgram, WithoutAServerTheWindowStillOpensSaysWhyAndEndsOnSigint) {
  // JACK chosen, but no server answers (and none may be started).
  ::setenv("JACK_DEFAULT_SERVER", ("mv7-none-" + std::to_string(::getpid())).c_str(), 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  WriteSettings("[audio]\ndriver=1\nuserdriver=1\n");
  const pid_t pid = Spawn({MV7_PROGRAM_PATH}, mDir / "out.txt");
  ProgramGuard guard{pid};
  Display* d = XOpenDisplay(mXvfb.Display().c_str());
  ASSERT_NE(d, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  EXPECT_NE(WaitForWindow(d, "Morva-7"), 0u) << LogText();
  EXPECT_NE(WaitForWindow(d, "Audio"), 0u) << "the notice, beside a window that works" << LogText();
  EXPECT_TRUE(WaitForLog("Dialogs: notice: Audio: JACK:")) << LogText();
  XCloseDisplay(d);
  ::kill(pid, SIGINT);
  EXPECT_EQ(Wait(pid, 30000), 0) << ReadText(mDir / "out.txt");
  guard.pid = -1;
  EXPECT_TRUE(WaitForLog("Main: signal 2, closing", 1, 1000)) << LogText();
}

TEST_F(JackProgram, AKeyboardThatLeavesAndComesBackUnderItsNamePlaysAgain) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-keys");
  keys->openVirtualPort("out");
  ASSERT_TRUE(jack.WaitForPort("mv7-keys:out"));
  WriteSettings("[audio]\ndriver=1\nuserdriver=1\n[midi]\nindev=mv7-keys:out\n");
  const pid_t pid = Spawn({MV7_PROGRAM_PATH}, mDir / "out.txt");
  ProgramGuard guard{pid};
  // The program's input carries its name in the patchbay, connected to the keyboard.
  const auto connected = [&] {
    const auto peers = ConnectionsOf(jack, "mv7-keys:out");
    return peers == std::vector<std::string>{"Morva-7:midi in"};
  };
  ASSERT_TRUE(WaitFor(connected, 60000)) << LogText();

  // Unplugged. Its connection goes first and its port is closed a while before the client: the
  // JACK library crashes now and then when a connected port is unregistered, and the MIDI
  // library's output frees its buffer while its process thread may still read it when a busy
  // server has not run a cycle within the second its close waits for one.
  ASSERT_TRUE(jack.Disconnect("mv7-keys:out", "Morva-7:midi in"));
  keys->closePort();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  keys.reset();
  EXPECT_TRUE(WaitForLog("WatchMIDI: input 'mv7-keys:out' is gone")) << LogText();
  keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-keys");  // plugged in again
  keys->openVirtualPort("out");
  EXPECT_TRUE(WaitForLog("WatchMIDI: input 'mv7-keys:out' is there again")) << LogText();
  EXPECT_TRUE(WaitFor(connected)) << LogText();

  ::kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid, 30000), 0) << ReadText(mDir / "out.txt");
  guard.pid = -1;
  EXPECT_NE(ReadText(SettingsIni()).find("indev=mv7-keys:out"), std::string::npos);
}

TEST_F(JackProgram, OkWithNothingChangedAndApplyKeepTheConnectionsAnotherProgramMade) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  WriteSettings("[audio]\ndriver=1\nuserdriver=1\n");
  const pid_t pid = Spawn({MV7_PROGRAM_PATH}, mDir / "out.txt");
  ProgramGuard guard{pid};
  ASSERT_TRUE(jack.WaitForPort("Morva-7:outport 1", std::chrono::seconds(60))) << LogText();
  ASSERT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();

  // A recorder takes the left output; the user took the right one off the speakers.
  mv7::test::JackRecorder recorder("mv7-recorder", 2.0);
  std::string error;
  ASSERT_TRUE(recorder.Start(error)) << error;
  ASSERT_TRUE(jack.WaitForPort(recorder.InputPort(0)));
  ASSERT_TRUE(jack.Connect("Morva-7:outport 0", recorder.InputPort(0)));
  ASSERT_TRUE(jack.Disconnect("Morva-7:outport 1", "system:playback_2"));
  const std::vector<std::string> before0 = ConnectionsOf(jack, "Morva-7:outport 0");
  ASSERT_EQ(before0, (std::vector<std::string>{recorder.InputPort(0), "system:playback_1"}));

  Display* d = XOpenDisplay(mXvfb.Display().c_str());
  ASSERT_NE(d, nullptr);
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  const Window main = WaitForWindow(d, "Morva-7");
  ASSERT_NE(main, 0u);
  // Opens Preferences and presses a button by its mnemonic until `done` (a key typed before the
  // dialog has the focus goes elsewhere).
  const auto press = [&](KeySym key, int times, const std::function<bool()>& done) {
    TypeKey(d, main, XK_comma, XK_Control_L);
    ASSERT_TRUE(WaitForLog("Preferences: opened", times)) << LogText();
    const Window prefs = WaitForWindow(d, "Preferences");
    ASSERT_NE(prefs, 0u);
    for (int tries = 0; tries < 30 && !done(); ++tries) {
      TypeKey(d, prefs, key, XK_Alt_L);
      WaitFor(done, 1000);
    }
    ASSERT_TRUE(done()) << LogText();
  };
  press(XK_o, 1, [] { return CountInLog("Preferences: closed with OK") >= 1; });
  EXPECT_EQ(CountInLog("OpenAudioStream: JACK running"), 1) << "OK with nothing changed: the stream stays";

  // Apply opens the stream again.
  press(XK_a, 2, [] { return CountInLog("OpenAudioStream: JACK running") >= 2; });
  ASSERT_TRUE(jack.WaitForPort("Morva-7:outport 1")) << LogText() << "\nports now:\n"
                                                     << Joined(jack.Ports()) << "\n"
                                                     << jack.ServerLog();
  std::vector<std::string> after0;
  WaitFor([&] {
    after0 = ConnectionsOf(jack, "Morva-7:outport 0");
    return after0 == before0;
  });
  EXPECT_EQ(after0, before0);
  EXPECT_TRUE(ConnectionsOf(jack, "Morva-7:outport 1").empty()) << "not put back on the speakers";
  XCloseDisplay(d);

  ::kill(pid, SIGTERM);
  EXPECT_EQ(Wait(pid, 30000), 0) << ReadText(mDir / "out.txt");
  guard.pid = -1;
}

#endif
