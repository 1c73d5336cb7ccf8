// RtMidi through the MidiPorts seam, against a JACK server of the test's own: the API is chosen
// explicitly (no ALSA sequencer here), ports are listed and opened by name, messages of every
// length arrive whole with SysEx passing only when asked, a cancelled callback stays silent,
// polling works without one, and an output sends exactly the bytes it is given; a port loses its
// connections some periods before it goes.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "common/JackGraphWatcher.h"
#include "common/JackServer.h"
#include "common/TestTime.h"
#include "platform/rtmidi/RtMidiPorts.h"

using mv7::platform::MidiApiChoice;
using mv7::platform::MidiIn;
using mv7::platform::RtMidiPorts;
using mv7::test::JackServer;
using Bytes = std::vector<std::uint8_t>;
using Clock = mv7::test::JackGraphWatcher::Clock;

namespace {

struct Inbox {
  std::mutex lock;
  std::vector<Bytes> messages;
  std::size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return messages.size();
  }
};

void Collect(double, const std::uint8_t* bytes, std::size_t size, void* user) {
  auto* inbox = static_cast<Inbox*>(user);
  std::lock_guard<std::mutex> hold(inbox->lock);
  inbox->messages.emplace_back(bytes, bytes + size);
}

bool WaitFor(const std::function<bool()>& done,
             std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + mv7::test::Within(timeout);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

int FindPort(mv7::platform::MidiPortList& ports, const std::string& name) {
  std::string n, error;
  for (unsigned i = 0; i < ports.PortCount(); ++i) {
    if (ports.PortName(i, n, error) && n == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

TEST(RtMidiPorts, TheApiIsChosenExplicitly) {
  EXPECT_EQ(mv7::platform::MidiApiChoiceFromText("ALSA"), MidiApiChoice::kAlsa);
  EXPECT_EQ(mv7::platform::MidiApiChoiceFromText("jack"), MidiApiChoice::kJack);
  EXPECT_EQ(mv7::platform::MidiApiChoiceFromText("something else"), MidiApiChoice::kAuto);
  EXPECT_EQ(mv7::platform::ResolveMidiApi(MidiApiChoice::kAlsa), MidiApiChoice::kAlsa);

  setenv("MV7_MIDI_API", "jack", 1);
  EXPECT_EQ(mv7::platform::ResolveMidiApi(MidiApiChoice::kAuto), MidiApiChoice::kJack);
  setenv("MV7_MIDI_API", "alsa", 1);
  EXPECT_EQ(mv7::platform::ResolveMidiApi(MidiApiChoice::kAuto), MidiApiChoice::kAlsa);
  unsetenv("MV7_MIDI_API");
  if (access("/dev/snd/seq", R_OK | W_OK) != 0) {
    // Without a sequencer the automatic choice is JACK, and forcing ALSA fails cleanly.
    EXPECT_EQ(mv7::platform::ResolveMidiApi(MidiApiChoice::kAuto), MidiApiChoice::kJack);
    RtMidiPorts alsa(MidiApiChoice::kAlsa);
    std::string error;
    EXPECT_EQ(alsa.CreateInput("mv7-test", 100, error), nullptr);
    EXPECT_FALSE(error.empty());
  }
}

TEST(RtMidiPorts, WithNoJackServerNoJackObjectIsMade) {
  // The library's JACK objects leak a ring buffer per failed connection, so none is made.
  setenv("JACK_DEFAULT_SERVER", "mv7-no-such-server", 1);
  RtMidiPorts midi(MidiApiChoice::kJack);
  std::string inError, outError;
  EXPECT_EQ(midi.CreateInput("mv7-test-in", 100, inError), nullptr);
  EXPECT_EQ(midi.CreateOutput("mv7-test-out", outError), nullptr);
  EXPECT_EQ(outError, "no JACK server \"mv7-no-such-server\" is running");
  EXPECT_EQ(inError, outError);
  unsetenv("JACK_DEFAULT_SERVER");
}

TEST(RtMidiPorts, InputsAndOutputsOverJack) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  RtMidiPorts midi(MidiApiChoice::kJack);
  EXPECT_EQ(midi.ApiName(), "JACK");

  // A keyboard of another program, and a sound module of another program.
  RtMidiOut keyboard(RtMidi::UNIX_JACK, "mv7-keyboard");
  keyboard.openVirtualPort("keys");
  RtMidiIn module(RtMidi::UNIX_JACK, "mv7-module");
  module.ignoreTypes(false, false, false);
  module.openVirtualPort("in");

  std::string error;
  std::unique_ptr<MidiIn> in = midi.CreateInput("mv7-test-in", 100, error);
  ASSERT_NE(in, nullptr) << error;
  const int keysPort = FindPort(*in, "mv7-keyboard:keys");
  ASSERT_GE(keysPort, 0);
  EXPECT_FALSE(in->OpenPort(9999, "RtMidi Input", error));
  EXPECT_FALSE(in->IsPortOpen());

  // Polling first (no callback set): SysEx is ignored until asked for.
  ASSERT_TRUE(in->OpenPort(static_cast<unsigned>(keysPort), "RtMidi Input", error)) << error;
  ASSERT_TRUE(WaitFor([&] { return jack.IsConnected("mv7-keyboard:keys", "mv7-test-in:RtMidi Input"); }));
  const Bytes sysex = {0xF0, 0x41, 0x10, 0x00, 0x11, 0x22, 0xF7};
  keyboard.sendMessage(sysex.data(), sysex.size());
  keyboard.sendMessage(Bytes{0x90, 60, 100}.data(), 3);
  Bytes got;
  ASSERT_TRUE(WaitFor([&] { return in->GetMessage(got, error); }));
  EXPECT_EQ(got, (Bytes{0x90, 60, 100})) << "SysEx is ignored by default";

  // A callback: SysEx passes, clock ticks do not, messages of 2 bytes stay 2 bytes.
  Inbox inbox;
  in->IgnoreTypes(false, true, false);
  in->SetCallback(&Collect, &inbox);
  keyboard.sendMessage(sysex.data(), sysex.size());
  keyboard.sendMessage(Bytes{0xF8}.data(), 1);
  keyboard.sendMessage(Bytes{0xC0, 5}.data(), 2);
  ASSERT_TRUE(WaitFor([&] { return inbox.Count() >= 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  {
    std::lock_guard<std::mutex> hold(inbox.lock);
    EXPECT_EQ(inbox.messages, (std::vector<Bytes>{sysex, Bytes{0xC0, 5}}));
  }
  in->CancelCallback();
  const std::size_t before = inbox.Count();
  keyboard.sendMessage(Bytes{0x90, 61, 100}.data(), 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(inbox.Count(), before) << "no call after CancelCallback";
  EXPECT_TRUE(in->ClosePort(error));
  EXPECT_FALSE(in->IsPortOpen());

  // An output: the module receives exactly the bytes sent.
  std::unique_ptr<mv7::platform::MidiOut> out = midi.CreateOutput("mv7-test-out", error);
  ASSERT_NE(out, nullptr) << error;
  EXPECT_FALSE(out->Send(Bytes{0x90, 60, 1}.data(), 3)) << "no port open";
  const int modulePort = FindPort(*out, "mv7-module:in");
  ASSERT_GE(modulePort, 0);
  ASSERT_TRUE(out->OpenPort(static_cast<unsigned>(modulePort), "RtMidi Output", error)) << error;
  ASSERT_TRUE(WaitFor([&] { return jack.IsConnected("mv7-test-out:RtMidi Output", "mv7-module:in"); }));
  EXPECT_TRUE(out->Send(Bytes{0xC3, 7}.data(), 2));
  EXPECT_TRUE(out->Send(sysex.data(), sysex.size()));
  std::vector<unsigned char> received;
  std::vector<Bytes> moduleGot;
  ASSERT_TRUE(WaitFor([&] {
    module.getMessage(&received);
    if (!received.empty()) moduleGot.emplace_back(received.begin(), received.end());
    return moduleGot.size() >= 2;
  }));
  EXPECT_EQ(moduleGot, (std::vector<Bytes>{Bytes{0xC3, 7}, sysex}));

  // Objects go with their ports open: closed first, then destroyed after a period.
  in.reset();
  out.reset();
  // The other programs' clients too: a JACK client destroyed while its process callback may
  // still run can crash.
  keyboard.closePort();
  module.closePort();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The JACK library can crash, on a loaded machine, when a port goes while still connected: each
// object's port loses its connections some periods before the library unregisters it.
TEST(RtMidiPorts, UnderJackAPortIsUnlinkedPeriodsBeforeItGoes) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  RtMidiPorts midi(MidiApiChoice::kJack);
  // The ports to connect to belong to the watcher: the MIDI library's own objects free their
  // buffers before their client stops, which can crash a test on a loaded machine as it ends.
  mv7::test::JackGraphWatcher watcher;
  ASSERT_TRUE(watcher.Ready());
  ASSERT_TRUE(watcher.AddMidiPort("keys", true));
  ASSERT_TRUE(watcher.AddMidiPort("in", false));

  struct Case {
    bool input;
    std::string peer, own;
    bool closeByDestruction;
  };
  const Case cases[] = {{true, "mv7-watcher:keys", "mv7-in:link in", false},
                        {false, "mv7-watcher:in", "mv7-out:link out", false},
                        {true, "mv7-watcher:keys", "mv7-in:link in", true},
                        {false, "mv7-watcher:in", "mv7-out:link out", true}};
  // The gap is seen through the watcher's notifications, which a loaded machine can deliver late
  // and together: a case passes when one of three tries shows it (without the unlinking no try
  // can, the server then sends both notifications back to back).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.own + (c.closeByDestruction ? " destroyed open" : " closed"));
    std::vector<double> gapsMs;
    for (int attempt = 0; attempt < 3 && (gapsMs.empty() || gapsMs.back() < 8.0); ++attempt) {
      std::string error;
      std::unique_ptr<mv7::platform::MidiPortList> object;
      if (c.input) {
        object = midi.CreateInput("mv7-in", 100, error);
      } else {
        object = midi.CreateOutput("mv7-out", error);
      }
      ASSERT_NE(object, nullptr) << error;
      const int index = FindPort(*object, c.peer);
      ASSERT_GE(index, 0);
      ASSERT_TRUE(object->OpenPort(static_cast<unsigned>(index), c.own.substr(c.own.find(':') + 1), error))
          << error;
      ASSERT_TRUE(WaitFor(
          [&] { return c.input ? jack.IsConnected(c.peer, c.own) : jack.IsConnected(c.own, c.peer); }));
      watcher.Forget();
      const void* own = watcher.PortOf(c.own);
      ASSERT_NE(own, nullptr);
      if (c.closeByDestruction) {
        object.reset();
      } else {
        ASSERT_TRUE(object->ClosePort(error)) << error;
      }
      ASSERT_TRUE(WaitFor([&] { return watcher.Gone(own).has_value(); }));
      const std::optional<Clock::time_point> unlinked = watcher.Unlinked(own);
      ASSERT_TRUE(unlinked.has_value()) << "the port went without being unlinked";
      gapsMs.push_back(std::chrono::duration<double, std::milli>(*watcher.Gone(own) - *unlinked).count());
    }
    // At least 20 ms pass between the two; a few are allowed to the notifications' delivery.
    EXPECT_GE(gapsMs.back(), 8.0) << "gaps seen (ms): " << ::testing::PrintToString(gapsMs);
  }
}
