// The link's MIDI ports switched back and forth a thousand times under JACK while a peer sends
// to it and it sends SysEx to the peer, its objects now and then destroyed with their ports
// open: the process stays alive, no message arrives cut or mixed, and after the churn both
// directions still carry messages. A JACK MIDI output freed while its process callback could
// still run crashed here now and then on a loaded machine (tools/stress-tests runs this suite).
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "common/JackServer.h"
#include "common/TestTime.h"
#include "mkslink/MidiPortIo.h"
#include "platform/rtmidi/RtMidiPorts.h"

using mv7::mkslink::MidiPortIo;
using mv7::platform::MidiApiChoice;
using mv7::platform::RtMidiPorts;
using mv7::test::JackServer;
using Bytes = std::vector<std::uint8_t>;

namespace {

// What the link sends and what the peer sends: SysEx of a fixed shape, so a message cut short or
// mixed with another is seen.
const Bytes kLinkSysEx = [] {
  Bytes b = {0xF0, 0x41, 0x35};
  for (int i = 0; i < 60; ++i) b.push_back(static_cast<std::uint8_t>(i));
  b.push_back(0xF7);
  return b;
}();
const Bytes kPeerSysEx = [] {
  Bytes b = {0xF0, 0x41, 0x36};
  for (int i = 0; i < 40; ++i) b.push_back(static_cast<std::uint8_t>(0x7F - i));
  b.push_back(0xF7);
  return b;
}();

// Another program on the server with two ports of each direction ("mv7-peer:a out" ...): each
// output sends a SysEx and a note every few periods; each input counts what arrives, whole or
// not.
class Peer {
 public:
  Peer() {
    jack_status_t status{};
    mClient = jack_client_open("mv7-peer", JackNoStartServer, &status);
    if (!mClient) return;
    const char* names[] = {"a out", "b out", "a in", "b in"};
    for (int i = 0; i < 4; ++i)
      mPorts[i] = jack_port_register(mClient, names[i], JACK_DEFAULT_MIDI_TYPE,
                                     i < 2 ? JackPortIsOutput : JackPortIsInput, 0);
    jack_set_process_callback(mClient, &Peer::Process, this);
    mReady = jack_activate(mClient) == 0;
  }
  ~Peer() {
    if (!mClient) return;
    jack_deactivate(mClient);
    jack_client_close(mClient);
  }
  bool Ready() const { return mReady; }
  std::uint64_t Whole() const { return mWhole.load(); }
  std::uint64_t Broken() const { return mBroken.load(); }

 private:
  static int Process(jack_nframes_t frames, void* self) {
    auto& me = *static_cast<Peer*>(self);
    const bool send = ++me.mCycle % 4 == 0;
    for (int i = 0; i < 2; ++i) {
      void* out = jack_port_get_buffer(me.mPorts[i], frames);
      jack_midi_clear_buffer(out);
      if (!send) continue;
      jack_midi_event_write(out, 0, kPeerSysEx.data(), kPeerSysEx.size());
      const std::uint8_t note[] = {0x90, 60, 100};
      jack_midi_event_write(out, 1, note, sizeof note);
    }
    for (int i = 2; i < 4; ++i) {
      void* in = jack_port_get_buffer(me.mPorts[i], frames);
      const std::uint32_t count = jack_midi_get_event_count(in);
      for (std::uint32_t e = 0; e < count; ++e) {
        jack_midi_event_t event;
        if (jack_midi_event_get(&event, in, e) != 0) continue;
        const bool whole =
            event.size == kLinkSysEx.size() && std::memcmp(event.buffer, kLinkSysEx.data(), event.size) == 0;
        (whole ? me.mWhole : me.mBroken).fetch_add(1);
      }
    }
    return 0;
  }

  jack_client_t* mClient = nullptr;
  std::array<jack_port_t*, 4> mPorts{};
  bool mReady = false;
  std::uint64_t mCycle = 0;  // the process thread's own
  std::atomic<std::uint64_t> mWhole{0}, mBroken{0};
};

// Polls what has arrived; false when any message is neither the peer's SysEx nor its note.
bool DrainIsWhole(MidiPortIo& io, std::uint64_t& received) {
  static const Bytes kNote = {0x90, 60, 100};
  Bytes message;
  while (io.PollIn(message)) {
    if (message != kPeerSysEx && message != kNote) return false;
    ++received;
  }
  return true;
}

}  // namespace

TEST(LinkPortChurn, AThousandSwitchesUnderTrafficLeaveTheProgramAlive) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  Peer peer;
  ASSERT_TRUE(peer.Ready());
  RtMidiPorts midi(MidiApiChoice::kJack);

  constexpr int kSwitches = 1000;
  constexpr int kDestroyEvery = 50;  // the link's objects go with their ports open
  const char* ins[] = {"mv7-peer:a out", "mv7-peer:b out"};
  const char* outs[] = {"mv7-peer:a in", "mv7-peer:b in"};
  auto io = std::make_unique<MidiPortIo>(&midi, "mv7-link");
  std::uint64_t received = 0;
  int sent = 0;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kSwitches; ++i) {
    if (i > 0 && i % kDestroyEvery == 0) io = std::make_unique<MidiPortIo>(&midi, "mv7-link");
    ASSERT_TRUE(io->OpenOut(outs[i % 2])) << "switch " << i;
    // The input follows every fourth switch: each close waits some server cycles.
    if (i % 4 == 0) {
      ASSERT_TRUE(io->OpenIn(ins[(i / 4) % 2])) << "switch " << i;
    }
    for (int k = 0; k < 3; ++k)
      sent += io->Send(kLinkSysEx.data(), static_cast<int>(kLinkSysEx.size())) ? 1 : 0;
    ASSERT_TRUE(DrainIsWhole(*io, received)) << "switch " << i;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(sent, 3 * kSwitches);

  // Both directions still carry messages after the churn.
  const std::uint64_t before = peer.Whole();
  const bool delivered = mv7::test::WaitUntil(
      [&] {
        io->Send(kLinkSysEx.data(), static_cast<int>(kLinkSysEx.size()));
        DrainIsWhole(*io, received);
        return peer.Whole() > before && received > 0;
      },
      std::chrono::seconds(20));
  EXPECT_TRUE(delivered) << "peer got " << peer.Whole() << ", link got " << received;
  EXPECT_EQ(peer.Broken(), 0u);
  io.reset();
  std::printf("%d switches in %.1f s; the peer got %llu whole SysEx, the link %llu messages\n", kSwitches,
              seconds, static_cast<unsigned long long>(peer.Whole()),
              static_cast<unsigned long long>(received));
}
