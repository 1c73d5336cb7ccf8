// What a JACK keyboard sends in one period reaches the instrument whole, on a server of the test's
// own: a controller sweep of 128 messages and a SysEx that comes in three pieces, both into the
// audio stream's own MIDI port and, with a stream of another back-end (fake here), through a port
// of the program's own MIDI client; and nothing is logged as dropped. A SysEx longer than an input
// takes is not half-delivered but logged as dropped, with its count.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "common/JackNoteTiming.h"
#include "tests/app/host/HostRig.h"

using mv7::test::HostRig;
using mv7::test::JackServer;
using mv7::test::LogText;
using Bytes = std::vector<std::uint8_t>;

namespace {

// Counts what reaches the plug-in (the audio thread writes, the test reads).
class CountingPlugin : public mv7::test::TestPlugin {
 public:
  explicit CountingPlugin(const iplug::InstanceInfo& info) : TestPlugin(info, true) {}
  void HandleMidiMsg(const MidiMsg& msg) override {
    if (msg.Kind() == 0xB0 && msg.data1 == 1) controllers.fetch_add(1);
  }
  void HandleSysEx(const SysExMsg& msg) override {
    std::lock_guard<std::mutex> hold(lock);
    sysEx.emplace_back(msg.data, msg.data + msg.size);
  }
  std::vector<Bytes> SysEx() {
    std::lock_guard<std::mutex> hold(lock);
    return sysEx;
  }

  std::atomic<int> controllers{0};
  std::mutex lock;
  std::vector<Bytes> sysEx;
};

// A keyboard of the test's own: sends a script of periods, each a list of events written in one
// period (a SysEx's pieces as separate events, as a bridge from a hardware port hands them over).
class BurstKeyboard {
 public:
  BurstKeyboard() : mClient("mv7-burst-keys", &BurstKeyboard::Process, this) {
    mPort = mClient.Register("out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
    mOk = mPort && mClient.Activate();
  }
  bool Ok() const { return mOk; }
  static std::string Port() { return "mv7-burst-keys:out"; }

  // Sends `periods`, one a period; false when they were not all sent within the time.
  bool Send(std::vector<std::vector<Bytes>> periods) {
    mScript = std::move(periods);
    mNext.store(0);
    mArmed.store(true, std::memory_order_release);
    return mv7::test::WaitUntil([&] { return !mArmed.load(); }, std::chrono::seconds(10),
                                std::chrono::milliseconds(2));
  }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* me = static_cast<BurstKeyboard*>(arg);
    void* buffer = jack_port_get_buffer(me->mPort, frames);
    jack_midi_clear_buffer(buffer);
    if (!me->mArmed.load(std::memory_order_acquire)) return 0;
    const std::size_t next = me->mNext.load();
    for (const Bytes& e : me->mScript[next]) {
      jack_midi_event_write(buffer, 0, e.data(), e.size());
    }
    me->mNext.store(next + 1);
    if (next + 1 == me->mScript.size()) me->mArmed.store(false, std::memory_order_release);
    return 0;
  }

  std::vector<std::vector<Bytes>> mScript;
  std::atomic<std::size_t> mNext{0};
  std::atomic<bool> mArmed{false};
  jack_port_t* mPort = nullptr;
  bool mOk = false;
  mv7::test::JackTimingClient mClient;  // last: closed before the rest goes
};

std::vector<Bytes> Sweep() {
  std::vector<Bytes> sweep;
  for (int v = 0; v < 128; ++v) sweep.push_back({0xB0, 1, static_cast<std::uint8_t>(v)});
  return sweep;
}

const Bytes kJoined = {0xF0, 0x41, 0x10, 1, 2, 3, 4, 5, 0xF7};
const std::vector<Bytes> kPieces = {{0xF0, 0x41, 0x10}, {1, 2, 3}, {4, 5, 0xF7}};

int CountIn(const std::string& text, const std::string& part) {
  int n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class JackMidiBursts : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
    ASSERT_TRUE(mJack.Ready()) << mJack.ServerLog();
    ASSERT_TRUE(mKeys.Ok());
    mFrom = LogText().size();
  }
  // The host on `makeAudio`'s driver `driver`, with the burst keyboard chosen.
  void Start(int driver, bool jackAudio) {
    mRig.WriteIni("[audio]\ndriver=" + std::to_string(driver) + (jackAudio ? "\noutdev=Default Device" : "") +
                  "\nsr=48000\nbuffer=256\n[midi]\nindev=" + BurstKeyboard::Port() + "\n");
    mv7::app::AppServices services = mRig.Services();
    services.midi = &mMidi;
    services.midiClock = nullptr;
    if (jackAudio) services.makeAudio = &mv7::platform::MakeRtAudioDevices;
    mRig.host = std::make_unique<mv7::app::IPlugAPPHost>(services, mv7::test::FactoryOf<CountingPlugin>());
    EXPECT_TRUE(mRig.host->StartUp());
    if (!jackAudio) mRig.audio.SetGrantedFrames(256);
    EXPECT_TRUE(mRig.host->ReopenAudio());
  }
  CountingPlugin& Plugin() { return mRig.Plugin<CountingPlugin>(); }
  // What the log got since the test began.
  std::string Log() { return LogText().substr(mFrom); }

  JackServer mJack{48000, 256};
  BurstKeyboard mKeys;  // there before the program starts, as a keyboard is
  mv7::platform::RtMidiPorts mMidi{mv7::platform::MidiApiChoice::kJack};
  HostRig mRig;  // last: the host goes first
  std::size_t mFrom = 0;
};

TEST_F(JackMidiBursts, ASweepAndASysExInPiecesReachTheStreamsOwnPortWhole) {
  Start(1, true);
  ASSERT_TRUE(mJack.IsConnected(BurstKeyboard::Port(), "Harness Synth:midi in")) << Log();
  std::vector<Bytes> period = Sweep();
  period.insert(period.end(), kPieces.begin(), kPieces.end());
  ASSERT_TRUE(mKeys.Send({period}));
  EXPECT_TRUE(
      mv7::test::WaitUntil([&] { return Plugin().controllers.load() == 128 && !Plugin().SysEx().empty(); },
                           std::chrono::seconds(5), std::chrono::milliseconds(2)))
      << Plugin().controllers.load() << " controllers";
  EXPECT_EQ(Plugin().SysEx(), std::vector<Bytes>{kJoined});
  mRig.loop.Advance(mv7::app::IPlugAPPHost::kMidiWatchMs);
  EXPECT_EQ(CountIn(Log(), "messages dropped"), 0) << Log();
}

TEST_F(JackMidiBursts, ASweepAndASysExInPiecesReachTheInstrumentThroughTheProgramsOwnPort) {
  Start(0, false);  // a fake stream: the keyboard's port is one of the program's MIDI client
  ASSERT_TRUE(mJack.IsConnected(BurstKeyboard::Port(), "Morva-7 MIDI in:in")) << Log();
  std::vector<Bytes> period = Sweep();
  period.insert(period.end(), kPieces.begin(), kPieces.end());
  ASSERT_TRUE(mKeys.Send({period}));
  // The test renders: each buffer takes what the input's thread handed over meanwhile.
  EXPECT_TRUE(mv7::test::WaitUntil(
      [&] {
        mRig.audio.RunCallback(256);
        return Plugin().controllers.load() == 128 && !Plugin().SysEx().empty();
      },
      std::chrono::seconds(5), std::chrono::milliseconds(2)))
      << Plugin().controllers.load() << " controllers";
  EXPECT_EQ(Plugin().SysEx(), std::vector<Bytes>{kJoined});

  // A SysEx longer than the input takes (16 KiB), in pieces over periods: logged, never delivered.
  const std::size_t before = Plugin().SysEx().size();
  std::vector<std::vector<Bytes>> periods;
  periods.push_back({{0xF0, 0x41}});
  for (int i = 0; i < 17; ++i) periods.push_back({Bytes(1024, 0x11)});
  periods.push_back({{0xF7}});
  periods.push_back(kPieces);  // and the next one is whole again
  ASSERT_TRUE(mKeys.Send(periods));
  EXPECT_TRUE(mv7::test::WaitUntil(
      [&] {
        mRig.audio.RunCallback(256);
        return Plugin().SysEx().size() > before;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(2)));
  EXPECT_EQ(Plugin().SysEx().size(), before + 1);
  EXPECT_EQ(Plugin().SysEx().back(), kJoined);
  mRig.loop.Advance(mv7::app::IPlugAPPHost::kMidiWatchMs);
  EXPECT_EQ(CountIn(Log(), "messages dropped"), 1) << Log();
  EXPECT_EQ(CountIn(Log(), "MidiInput: 1 messages dropped (SysEx too long)"), 1) << Log();
}

}  // namespace
