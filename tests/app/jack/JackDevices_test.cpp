// The real program's audio and devices over time, on a JACK server of the test's own, each test
// under an X server of its own: a driver changed in Preferences and changed back leaves the
// stream and the user's connections as they were on OK and on Cancel; a server that stops is
// said and, once it answers again under its name, the stream, its connections (also after a
// second stop right after the return), the chosen MIDI port and the link's ports come back;
// until the user picks a driver each start takes JACK when a server answers; a notice says the
// real cause and goes once audio runs; an open Preferences dialog follows a keyboard that comes
// back; and the player's work is there at the next start, also after a kill right after an edit.
#include <gtest/gtest.h>

#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/jack/ProgramOnJackTest.h"
#include "common/JackServer.h"
#include "common/ProgramLog.h"
#include "common/ProgramRun.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "params/ParamSpec.h"
#include "platform/XvfbServer.h"
#include "plugin/StateChunk.h"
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

// Within the test's time (common/TestTime.h).
bool Until(const std::function<bool()>& ready, int timeoutMs = 60000) {
  return mv7::test::WaitUntil(ready, std::chrono::milliseconds(timeoutMs));
}

std::filesystem::path ConfigFolder() {
  return std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Morva-7";
}
std::filesystem::path SettingsIni() { return ConfigFolder() / "settings.ini"; }
std::filesystem::path StateFile() { return ConfigFolder() / "state.mv7s"; }

void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The program on the test's X server: started, its window found, ended with SIGTERM.
class Program {
 public:
  Program(const std::string& display, const std::filesystem::path& out, std::vector<std::string> args = {})
      : mOut(out) {
    args.insert(args.begin(), MV7_PROGRAM_PATH);
    mPid = Spawn(args, out);
    mGuard.pid = mPid;
    mDisplay = XOpenDisplay(display.c_str());
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }
  ~Program() {
    if (mDisplay) XCloseDisplay(mDisplay);
  }
  Display* X() const { return mDisplay; }
  Window WindowNamed(const char* name, int timeoutMs = 60000) const {
    Window w = 0;
    Until([&] { return (w = FindWindow(mDisplay, DefaultRootWindow(mDisplay), name)) != 0; }, timeoutMs);
    return w;
  }
  // Opens Preferences (Ctrl+, on the main window) and returns its window.
  Window OpenPreferences(int times) const {
    const Window main = WindowNamed("Morva-7");
    for (int tries = 0; tries < 30 && CountInLog("Preferences: opened") < times; ++tries) {
      TypeKey(mDisplay, main, XK_comma, XK_Control_L);
      WaitForLog("Preferences: opened", times, 1000);
    }
    return CountInLog("Preferences: opened") >= times ? WindowNamed("Preferences") : 0;
  }
  // Types `key` on window `w` until `done`.
  bool Press(Window w, KeySym key, KeySym modifier, const std::function<bool()>& done) const {
    for (int tries = 0; tries < 30 && !done(); ++tries) {
      TypeKey(mDisplay, w, key, modifier);
      Until(done, 1000);
    }
    return done();
  }
  // SIGTERM; the exit code.
  int End() {
    ::kill(mPid, SIGTERM);
    const int code = Wait(mPid, 30000);
    mGuard.pid = -1;
    return code;
  }
  std::string Output() const { return ReadText(mOut); }
  // SIGKILL: the end a crash or a power cut gives, with nothing written on the way out.
  void Kill() {
    ::kill(mPid, SIGKILL);
    Wait(mPid, 30000);
    mGuard.pid = -1;
  }

 private:
  std::filesystem::path mOut;
  pid_t mPid = -1;
  ProgramGuard mGuard{-1};
  Display* mDisplay = nullptr;
};

#endif

struct JackDevices : mv7::test::ProgramOnJackTest {};

}  // namespace

#ifdef MV7_PROGRAM_PATH

TEST_F(JackDevices,
       ADriverChangedAndChangedBackInPreferencesLeavesTheStreamAndItsConnectionsOnOkAndOnCancel) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  WriteFile(SettingsIni(), "[audio]\ndriver=1\nuserdriver=1\n");
  Program program(mXvfb.Display(), mDir / "out.txt");
  ASSERT_NE(program.X(), nullptr);
  ASSERT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();
  // The user's own connection (a recorder's stand-in: the left output to the right speaker).
  ASSERT_TRUE(jack.WaitForConnection("Morva-7:outport 0"));
  ASSERT_EQ(jack.Run({"jack_connect", "Morva-7:outport 0", "system:playback_2"}), 0);
  const auto byHand = [&] {
    const auto now = jack.Connections("Morva-7:outport 0");
    return std::find(now.begin(), now.end(), "system:playback_2") != now.end();
  };
  ASSERT_TRUE(byHand());

  // The driver list has the focus: Up chooses the desktop's audio, Down JACK again (each only
  // lists the driver's devices), then OK, then the same and Cancel.
  struct Round {
    KeySym key, modifier;
    const char* closed;
  };
  int round = 0;
  for (const Round& r : {Round{XK_o, XK_Alt_L, "Preferences: closed with OK"},
                         Round{XK_Escape, 0, "Preferences: closed with Cancel"}}) {
    ++round;
    SCOPED_TRACE(r.closed);
    const Window prefs = program.OpenPreferences(round);
    ASSERT_NE(prefs, 0u) << LogText();
    ASSERT_TRUE(program.Press(prefs, XK_Up, 0, [&] {
      return CountInLog("Preferences: driver 0 chosen") >= round;
    })) << LogText();
    EXPECT_TRUE(byHand()) << "a choice alone changes nothing";
    ASSERT_TRUE(program.Press(prefs, XK_Down, 0, [&] {
      return CountInLog("Preferences: driver 1 chosen") >= round;
    })) << LogText();
    ASSERT_TRUE(program.Press(prefs, r.key, r.modifier, [&] { return CountInLog(r.closed) >= 1; }))
        << LogText();
    EXPECT_TRUE(byHand()) << LogText();
  }
  EXPECT_EQ(CountInLog("OpenAudioStream: JACK running"), 1) << "the stream never stopped";
  EXPECT_EQ(CountInLog("CreateAudioApi:"), 1) << LogText();
  EXPECT_EQ(program.End(), 0) << program.Output();
}

TEST_F(JackDevices, AServerThatStopsIsSaidAndWhenItAnswersAgainTheStreamConnectionsAndKeyboardComeBack) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-keys");
  keys->openVirtualPort("out");
  ASSERT_TRUE(jack.WaitForPort("mv7-keys:out"));
  WriteFile(SettingsIni(), "[audio]\ndriver=1\nuserdriver=1\n[midi]\nindev=mv7-keys:out\n");
  Program program(mXvfb.Display(), mDir / "out.txt");
  ASSERT_NE(program.X(), nullptr);
  ASSERT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();
  const auto keyboardConnected = [&] {
    return jack.Connections("mv7-keys:out") == std::vector<std::string>{"Morva-7:midi in"};
  };
  ASSERT_TRUE(Until(keyboardConnected)) << LogText();
  // Another program's port, connected to the program's input by hand (a patchbay); noted.
  auto other = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-other");
  other->openVirtualPort("out");
  ASSERT_TRUE(jack.WaitForPort("mv7-other:out"));
  ASSERT_EQ(jack.Run({"jack_connect", "mv7-other:out", "Morva-7:midi in"}), 0);
  const auto otherConnected = [&] {
    return jack.Connections("mv7-other:out") == std::vector<std::string>{"Morva-7:midi in"};
  };
  ASSERT_TRUE(WaitForLog("WatchMIDI: the MIDI connections changed (1 noted)")) << LogText();
  // The user took the right output off the speakers; the watch notes it.
  ASSERT_TRUE(jack.WaitForConnection("Morva-7:outport 1"));
  ASSERT_TRUE(WaitForLog("WatchAudio: the stream's connections changed")) << LogText();  // the first look
  const int noted = CountInLog("WatchAudio: the stream's connections changed");
  ASSERT_EQ(jack.Run({"jack_disconnect", "Morva-7:outport 1", "system:playback_2"}), 0);
  ASSERT_TRUE(WaitForLog("WatchAudio: the stream's connections changed", noted + 1)) << LogText();

  jack.Stop();
  EXPECT_TRUE(WaitForLog("WatchAudio: the JACK stream stopped by itself")) << LogText();
  EXPECT_TRUE(WaitForLog("Dialogs: notice: Audio: JACK: the server stopped")) << LogText();
  EXPECT_TRUE(WaitForLog("WatchMIDI: the MIDI server stopped")) << LogText();
  EXPECT_EQ(CountInLog("FATAL"), 0) << LogText();
  EXPECT_NE(program.WindowNamed("Audio"), 0u);
  keys.reset();  // its client went with the server
  other.reset();

  ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
  EXPECT_TRUE(WaitForLog("WatchAudio: the JACK server answers again")) << LogText();
  EXPECT_TRUE(WaitForLog("OpenAudioStream: JACK running", 2)) << LogText();
  ASSERT_TRUE(jack.WaitForPort("Morva-7:outport 1")) << LogText();
  EXPECT_TRUE(Until([&] {
    return jack.Connections("Morva-7:outport 0") == std::vector<std::string>{"system:playback_1"};
  })) << LogText();
  EXPECT_TRUE(jack.Connections("Morva-7:outport 1").empty()) << "the user's choice is kept";
  EXPECT_TRUE(WaitForLog("Dialogs: notice closed: Audio")) << LogText();

  keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-keys");  // the keyboard on the new server
  keys->openVirtualPort("out");
  EXPECT_TRUE(Until(keyboardConnected)) << LogText();
  // The other program comes back later: the connection the user had made is made again, once.
  other = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-other");
  other->openVirtualPort("out");
  EXPECT_TRUE(Until(otherConnected)) << LogText();
  EXPECT_TRUE(WaitForLog("WatchMIDI: connection mv7-other:out -> Morva-7:midi in put back")) << LogText();

  // Unplugged the careful way before the end (see JackProgram_test).
  jack.Run({"jack_disconnect", "mv7-keys:out", "Morva-7:midi in"});
  jack.Run({"jack_disconnect", "mv7-other:out", "Morva-7:midi in"});
  keys->closePort();
  other->closePort();
  EXPECT_EQ(program.End(), 0) << program.Output();
  keys.reset();
  other.reset();
  EXPECT_EQ(CountInLog("FATAL"), 0);
}

namespace {

// A unit on the link, stood in for by two clients of the test's own: what it sends
// ("mv7-unit-tx:out") and what it receives ("mv7-unit-rx:in").
struct UnitPorts {
  UnitPorts() {
    tx->openVirtualPort("out");
    rx->ignoreTypes(false, true, true);
    rx->openVirtualPort("in");
  }
  ~UnitPorts() {
    tx->closePort();
    rx->closePort();
  }
  // Whether a message starting with `head` arrived.
  bool Received(const std::vector<unsigned char>& head) {
    std::vector<unsigned char> message;
    for (rx->getMessage(&message); !message.empty(); rx->getMessage(&message)) {
      if (message.size() >= head.size() && std::equal(head.begin(), head.end(), message.begin())) return true;
    }
    return false;
  }
  std::unique_ptr<RtMidiOut> tx = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-unit-tx");
  std::unique_ptr<RtMidiIn> rx = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "mv7-unit-rx");
};

}  // namespace

// The link's ports, chosen before the server stopped, are opened again on the new server and
// carry messages both ways: a short (broken) DAT from the unit is answered with ERR.
TEST_F(JackDevices, AServerThatStopsAgainRightAfterItsReturnStillGivesTheUsersConnectionsBack) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  WriteFile(SettingsIni(), "[audio]\ndriver=1\nuserdriver=1\n");
  Program program(mXvfb.Display(), mDir / "out.txt");
  ASSERT_NE(program.X(), nullptr);
  ASSERT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();
  ASSERT_TRUE(jack.WaitForConnection("Morva-7:outport 1"));
  ASSERT_TRUE(WaitForLog("WatchAudio: the stream's connections changed")) << LogText();
  // The user's choice: the right output off the speakers.
  ASSERT_EQ(jack.Run({"jack_disconnect", "Morva-7:outport 1", "system:playback_2"}), 0);
  ASSERT_TRUE(WaitForLog("WatchAudio: the stream's connections changed", 2)) << LogText();

  jack.Stop();
  ASSERT_TRUE(WaitForLog("WatchAudio: the JACK stream stopped by itself")) << LogText();
  ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
  ASSERT_TRUE(WaitForLog("OpenAudioStream: JACK running", 2)) << LogText();
  jack.Stop();  // before the next look at the connections
  ASSERT_TRUE(WaitForLog("WatchAudio: the JACK stream stopped by itself", 2)) << LogText();
  ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
  ASSERT_TRUE(WaitForLog("OpenAudioStream: JACK running", 3)) << LogText();
  ASSERT_TRUE(jack.WaitForPort("Morva-7:outport 1")) << LogText();
  EXPECT_TRUE(Until([&] {
    return jack.Connections("Morva-7:outport 0") == std::vector<std::string>{"system:playback_1"};
  })) << LogText();
  EXPECT_TRUE(jack.Connections("Morva-7:outport 1").empty()) << "the user's choice is kept";
  EXPECT_EQ(program.End(), 0) << program.Output();
}

TEST_F(JackDevices, AServerThatStopsAndAnswersAgainGetsTheLinksPortsBackConnectedToTheUnit) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  auto unit = std::make_unique<UnitPorts>();
  ASSERT_TRUE(jack.WaitForPort("mv7-unit-tx:out"));
  ASSERT_TRUE(jack.WaitForPort("mv7-unit-rx:in"));
  WriteFile(SettingsIni(), "[audio]\ndriver=1\nuserdriver=1\n");
  WriteFile(ConfigFolder() / "standalone-midi.json",
            R"({"in":"mv7-unit-tx:out","out":"mv7-unit-rx:in","unit":0})");
  Program program(mXvfb.Display(), mDir / "out.txt");
  ASSERT_NE(program.X(), nullptr);
  ASSERT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();
  const auto linked = [&] {
    return jack.Connections("mv7-unit-tx:out") == std::vector<std::string>{"Morva-7 link:link in"} &&
           jack.Connections("mv7-unit-rx:in") == std::vector<std::string>{"Morva-7 link:link out"};
  };
  const std::vector<unsigned char> brokenDat{0xF0, 0x41, 0x42, 0x00, 0x20, 0xF7};
  const std::vector<unsigned char> err{0xF0, 0x41, 0x4E, 0x00};
  // The unit's message goes until the answer comes (the ports may still be settling).
  const auto answered = [&] {
    return Until(
        [&] {
          unit->tx->sendMessage(&brokenDat);
          return Until([&] { return unit->Received(err); }, 500);
        },
        30000);
  };
  ASSERT_TRUE(Until(linked)) << LogText();
  ASSERT_TRUE(answered()) << LogText();

  jack.Stop();
  EXPECT_TRUE(WaitForLog("WatchAudio: the JACK stream stopped by itself")) << LogText();
  // The page is told the real cause, for each port.
  EXPECT_TRUE(WaitForLog("' is gone (its MIDI server stopped); closed", 2)) << LogText();
  unit.reset();  // its clients went with the server

  ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
  EXPECT_TRUE(WaitForLog("OpenAudioStream: JACK running", 2)) << LogText();
  unit = std::make_unique<UnitPorts>();  // the unit on the new server
  EXPECT_TRUE(Until(linked)) << LogText();
  EXPECT_TRUE(answered()) << LogText();

  // Unplugged the careful way before the end (see JackProgram_test).
  jack.Disconnect("mv7-unit-tx:out", "Morva-7 link:link in");
  jack.Disconnect("Morva-7 link:link out", "mv7-unit-rx:in");
  unit.reset();
  EXPECT_EQ(program.End(), 0) << program.Output();
  EXPECT_EQ(CountInLog("FATAL"), 0);
}

TEST_F(JackDevices, AFirstStartWithoutAServerIsNoChoiceOfTheUsersTheNextStartWithOneUsesJack) {
  JackServer jack(48000, 256);  // its name, for the second start
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  jack.Stop();
  ASSERT_FALSE(std::filesystem::exists(SettingsIni()));
  {
    Program program(mXvfb.Display(), mDir / "out1.txt");
    ASSERT_NE(program.X(), nullptr);
    EXPECT_TRUE(WaitForLog("no JACK server answers: the desktop's audio")) << LogText();
    EXPECT_EQ(program.End(), 0) << program.Output();
  }
  EXPECT_EQ(ReadText(SettingsIni()).find("userdriver"), std::string::npos) << ReadText(SettingsIni());

  ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
  Program program(mXvfb.Display(), mDir / "out2.txt");
  ASSERT_NE(program.X(), nullptr);
  EXPECT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();
  EXPECT_TRUE(jack.WaitForPort("Morva-7:outport 0")) << LogText();
  EXPECT_EQ(program.End(), 0) << program.Output();
  EXPECT_NE(ReadText(SettingsIni()).find("driver=1"), std::string::npos) << ReadText(SettingsIni());
}

TEST_F(JackDevices, WithoutAServerTheNoticeSaysSoAndGoesOnceTheServerAnswers) {
  JackServer jack(48000, 256);  // its name, for a server that starts after the program
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  jack.Stop();
  WriteFile(SettingsIni(), "[audio]\ndriver=1\nuserdriver=1\n");
  Program program(mXvfb.Display(), mDir / "out.txt");
  ASSERT_NE(program.X(), nullptr);
  const std::string cause = "Dialogs: notice: Audio: JACK: no JACK server \"" + jack.Name() + "\" is running";
  EXPECT_TRUE(WaitForLog(cause)) << LogText();
  EXPECT_NE(program.WindowNamed("Audio"), 0u);
  EXPECT_EQ(CountInLog("no audio device"), 0) << LogText();

  ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
  EXPECT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();
  EXPECT_TRUE(WaitForLog("Dialogs: notice closed: Audio")) << LogText();
  EXPECT_TRUE(Until([&] { return FindWindow(program.X(), DefaultRootWindow(program.X()), "Audio") == 0; }));
  EXPECT_EQ(program.End(), 0) << program.Output();
}

TEST_F(JackDevices, AnOpenPreferencesDialogFollowsAKeyboardThatComesBack) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  WriteFile(SettingsIni(),
            "[audio]\ndriver=1\nuserdriver=1\n[midi]\nindev=mv7-keys:out\n");  // not plugged in
  Program program(mXvfb.Display(), mDir / "out.txt");
  ASSERT_NE(program.X(), nullptr);
  ASSERT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();
  const Window prefs = program.OpenPreferences(1);
  ASSERT_NE(prefs, 0u) << LogText();

  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-keys");
  keys->openVirtualPort("out");
  EXPECT_TRUE(WaitForLog("WatchMIDI: input 'mv7-keys:out' is there again")) << LogText();
  EXPECT_TRUE(WaitForLog("Preferences: the devices changed; MIDI inputs shown: [x] mv7-keys:out\n"))
      << LogText();
  EXPECT_TRUE(program.Press(prefs, XK_Escape, 0, [] { return CountInLog("Preferences: closed") >= 1; }));

  jack.Run({"jack_disconnect", "mv7-keys:out", "Morva-7:midi in"});
  keys->closePort();
  EXPECT_EQ(program.End(), 0) << program.Output();
  keys.reset();
}

namespace {

// The value of parameter `param` in a saved state file; NaN when the file is not a state.
double StateValue(const std::filesystem::path& file, int param) {
  const std::string bytes = ReadText(file);
  constexpr std::size_t kHeader = 20;
  if (bytes.size() < kHeader + 8 * mv7::plugin::kStateValueCount || bytes.compare(0, 4, "MV7S") != 0)
    return std::nan("");
  for (int slot = 0; slot < mv7::plugin::kStateValueCount; ++slot) {
    if (mv7::plugin::StateValueParam(slot) != param) continue;
    double value = 0.0;
    std::memcpy(&value, bytes.data() + kHeader + 8 * static_cast<std::size_t>(slot), sizeof value);
    return value;
  }
  return std::nan("");
}

}  // namespace

TEST_F(JackDevices, ThePlayersWorkIsThereAtTheNextStartAndAnUnreadableStateStartsFromInit) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  WriteFile(SettingsIni(), "[audio]\ndriver=1\nuserdriver=1\n");
  // The player's work: controller 20 learned for the first parameter (here through the default
  // map, which only a new instrument takes).
  const std::filesystem::path map = ConfigFolder() / "default-midi-map.mvm";
  WriteFile(map, R"({"format":"com.morva7.midi-map","kind":"midi-map","version":1,)"
                 R"("assignments":[{"cc":20,"paramIdx":0}]})");
  const int learned = mv7::params::CcAssignIndex(0);
  // Each start begins a log of its own (the last one's is kept aside).
  const auto run = [&](const char* expected) {
    Program program(mXvfb.Display(), mDir / "out.txt");
    EXPECT_TRUE(WaitForLog(expected, 1, 40000)) << LogText();
    EXPECT_TRUE(WaitForLog("OpenAudioStream: JACK running", 1, 40000)) << LogText();
    EXPECT_EQ(program.End(), 0) << program.Output();
  };

  run("ProgramState: none yet");
  EXPECT_EQ(StateValue(StateFile(), learned), 20.0);
  std::filesystem::remove(map);

  run("ProgramState: loaded");
  EXPECT_EQ(StateValue(StateFile(), learned), 20.0) << "kept, with no map to give it";

  WriteFile(StateFile(), "MV7S but not a state");
  run("could not be read");
  EXPECT_TRUE(WaitForLog("starting from Init", 1, 1000)) << LogText();
  const double init = StateValue(StateFile(), learned);
  EXPECT_FALSE(std::isnan(init)) << "a good state replaces the damaged one";
  EXPECT_NE(init, 20.0);
}

TEST_F(JackDevices, TheAudioLibrariesProbesGoToTheLogNotTheTerminal) {
  // No server answers, and none may be started; with --no-io the start still asks for one.
  ::setenv("JACK_DEFAULT_SERVER", ("mv7-none-" + std::to_string(::getpid())).c_str(), 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  WriteFile(SettingsIni(), "[audio]\ndriver=1\nuserdriver=1\n");
  int run = 0;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--no-io"}, std::vector<std::string>{}}) {
    ++run;
    SCOPED_TRACE(args.empty() ? "devices" : "--no-io");
    const std::filesystem::path out = mDir / ("out-" + std::to_string(run) + ".txt");
    Program program(mXvfb.Display(), out, args);
    ASSERT_NE(program.X(), nullptr);
    EXPECT_TRUE(WaitForLog("MidiStack: JACK server 'mv7-none-")) << LogText();  // a log of its own
    if (args.empty()) {
      EXPECT_TRUE(WaitForLog("Dialogs: notice: Audio: JACK: no JACK server")) << LogText();
    }
    EXPECT_NE(program.WindowNamed("Morva-7"), 0u);
    EXPECT_EQ(program.End(), 0);
    const std::string terminal = ReadText(out);
    for (const char* noise : {"Cannot connect to server", "jack server is not running", "JackShmReadWritePtr",
                              "ALSA lib", "errorCallback"}) {
      EXPECT_EQ(terminal.find(noise), std::string::npos) << noise << " in:\n" << terminal;
    }
  }
  EXPECT_GT(CountInLog("JACK: Cannot connect to server"), 0) << LogText();
}

TEST_F(JackDevices, AProgramKilledRightAfterAnEditStartsWithThatEdit) {
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  auto keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "mv7-keys");
  keys->openVirtualPort("out");
  ASSERT_TRUE(jack.WaitForPort("mv7-keys:out"));
  WriteFile(SettingsIni(), "[audio]\ndriver=1\nuserdriver=1\n[midi]\nindev=mv7-keys:out\n");
  // Controller 20 moves the first parameter (learned through the default map); the knob is swept
  // to the end farther from where Init leaves it, so it is caught whatever the take-over mode.
  const std::filesystem::path map = ConfigFolder() / "default-midi-map.mvm";
  WriteFile(map, R"({"format":"com.morva7.midi-map","kind":"midi-map","version":1,)"
                 R"("assignments":[{"cc":20,"paramIdx":0}]})");
  const mv7::params::ParamSpec& param = mv7::params::GetParamSpec(0);
  const bool up = param.maxValue - param.defaultValue >= param.defaultValue - param.minValue;
  const double edited = mv7::params::NormalizedToReal(0, up ? 1.0 : 0.0);
  ASSERT_NE(edited, mv7::params::NormalizedToReal(0, mv7::params::RealToNormalized(0, param.defaultValue)));
  {
    Program program(mXvfb.Display(), mDir / "out1.txt");
    ASSERT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();
    ASSERT_TRUE(Until([&] { return !jack.Connections("mv7-keys:out").empty(); })) << LogText();
    // Written soon after the turn, the program still running; then it is killed.
    ASSERT_TRUE(Until([&] {
      // A sweep of 17 steps, within what an input's queue holds at once.
      for (int i = 0; i <= 128; i += 8) {
        const int value = std::min(i, 127);
        const std::vector<unsigned char> turn{0xB0, 20, static_cast<unsigned char>(up ? value : 127 - value)};
        keys->sendMessage(&turn);
      }
      return Until([&] { return StateValue(StateFile(), 0) == edited; }, 5000);
    })) << StateValue(StateFile(), 0)
        << " in the file, " << edited << " edited; " << param.minValue << ".." << param.maxValue << " from "
        << param.defaultValue << "\n"
        << LogText();
    program.Kill();
  }
  {
    Program program(mXvfb.Display(), mDir / "out2.txt");
    EXPECT_TRUE(WaitForLog("ProgramState: loaded")) << LogText();
    EXPECT_TRUE(WaitForLog("OpenAudioStream: JACK running")) << LogText();
    EXPECT_EQ(program.End(), 0) << program.Output();
  }
  EXPECT_EQ(StateValue(StateFile(), 0), edited) << "the edit came back and was kept";
  keys->closePort();
}

#endif
