// A MIDI port closed while its client's process callback holds it past the close's wait (a
// stalled server): the port stays registered and its slot unused while the callback may still
// use them, a port of the same name opens elsewhere meanwhile, and once a later cycle has begun
// the next open unregisters it. The callback is held by the clients' test hook.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "common/JackServer.h"
#include "common/TestTime.h"
#include "platform/jack/JackMidiClients.h"

using mv7::platform::JackMidiClientsTestHooks;
using mv7::platform::JackMidiPort;
using mv7::test::JackServer;

// Under the thread sanitizer: the process's shared MIDI clients live until exit by design (kept
// while their server runs, closed at exit), so the JACK library's threads of theirs are there
// when the sanitizer looks for threads never joined; races are still reported.
extern "C" const char* __tsan_default_options() { return "report_thread_leaks=0"; }

namespace {

// 1: hold the next call that holds a port; 2: holding; 0: let go.
std::atomic<int> gHold{0};

void HoldWhenAsked() {
  int asked = 1;
  if (!gHold.compare_exchange_strong(asked, 2)) return;
  while (gHold.load() == 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool Listed(const JackServer& jack, const std::string& port) {
  const auto ports = jack.Ports();
  return std::find(ports.begin(), ports.end(), port) != ports.end();
}

// The peer: a plain client with a MIDI input.
struct Peer {
  Peer() {
    client = jack_client_open("mv7-aside-peer", JackNoStartServer, nullptr);
    if (!client) return;
    jack_set_process_callback(
        client, [](jack_nframes_t, void*) { return 0; }, nullptr);
    ok = jack_port_register(client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0) &&
         jack_activate(client) == 0;
  }
  ~Peer() {
    if (client) jack_client_close(client);
  }
  jack_client_t* client = nullptr;
  bool ok = false;
};

}  // namespace

TEST(JackMidiSetAside, APortItsCallbackStillHoldsIsNeitherUnregisteredNorReusedUntilTheCallbackEnds) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 64);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  Peer peer;
  ASSERT_TRUE(peer.ok);
  auto& hooks = JackMidiClientsTestHooks();
  hooks.closeWait = std::chrono::milliseconds(100);
  hooks.inProcess.store(&HoldWhenAsked);

  std::string error;
  auto port = JackMidiPort::Open("mv7-aside", "out", true, "mv7-aside-peer:in", 0, error);
  ASSERT_TRUE(port) << error;
  const std::uint8_t note[3] = {0x90, 60, 100};
  // Unlinked by hand first, so the close does not wait for a settle the held cycle cannot give.
  ASSERT_TRUE(jack.Disconnect("mv7-aside:out", "mv7-aside-peer:in"));
  gHold.store(1);
  ASSERT_TRUE(mv7::test::WaitUntil([] { return gHold.load() == 2; }, std::chrono::seconds(10),
                                   std::chrono::milliseconds(1)));
  ASSERT_TRUE(port->Send(note, 3));  // the held call is about to read the ring
  port.reset();                      // waits 100 ms for the held call, in vain

  EXPECT_TRUE(Listed(jack, "mv7-aside:out")) << "unregistered under the callback that holds it";
  // A port of the same name opens meanwhile, on another client: the set-aside keeps its name.
  auto again = JackMidiPort::Open("mv7-aside", "out", true, "mv7-aside-peer:in", 0, error);
  ASSERT_TRUE(again) << error;
  EXPECT_NE(again->FullName(), "mv7-aside:out");
  EXPECT_TRUE(again->Send(note, 3));

  // The held call goes on with its port and ring, and returns; later cycles follow.
  gHold.store(0);
  hooks.inProcess.store(nullptr);
  // An open after a later cycle began ends the set-aside: its callback is over.
  EXPECT_TRUE(mv7::test::WaitUntil(
      [&] {
        auto other = JackMidiPort::Open("mv7-aside", "probe", true, "mv7-aside-peer:in", 0, error);
        return other && !Listed(jack, "mv7-aside:out");
      },
      std::chrono::seconds(20), std::chrono::milliseconds(20)))
      << "the set-aside port was never let go";
  again.reset();
  hooks.closeWait = std::chrono::milliseconds(2000);
}
