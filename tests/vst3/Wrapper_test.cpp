// The VST 3 wrapper over a small plug-in of the test's own: where the idle tick runs and what
// it may meet, and how changes and MIDI made inside the plug-in reach the host from each
// thread (begin, perform and end edit on a host thread; output parameter changes and events of
// the next process call from the idle thread or outside processing).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "plugin/framework/IPlugAPIBase.h"
#include "plugin/framework/IPlugProcessor.h"
#include "tools/vst3host/PluginInstance.h"
#include "vst3/IPlugVST3.h"
#include "vst3/IdleThread.h"
#include "vst3/Vst3StateEnvelope.h"

namespace {

using namespace std::chrono_literals;
using namespace Steinberg;
using namespace Steinberg::Vst;
using mv7::vst3host::EventList;
using mv7::vst3host::PluginInstance;

PluginConfig FakeConfig() {
  PluginConfig c;
  c.nParams = 2;
  c.channelIo = "0-2";
  c.pluginName = "Fake";
  c.version = 0x00010000;
  c.midiIn = true;
  c.midiOut = true;
  c.pluginType = iplug::kPluginTypeInstrument;
  return c;
}

// Two parameters; its idle hook can be asked to change parameter 0 the way the MKS-80 link or
// a controller request does, and its state loading can be made slow.
class FakePlugin : public iplug::IPlugAPIBase, public iplug::IPlugProcessor {
 public:
  explicit FakePlugin(const iplug::InstanceInfo& info)
      : IPlugAPIBase(FakeConfig(), iplug::kApiVst3, info), IPlugProcessor(FakeConfig()) {
    ParamAt(0)->Define("Level", 0.5, 0.0, 1.0, 0.001);
    ParamAt(1)->DefineEnum("Mode", 0, 3, "", 0, "", {"a", "b", "c"});
    StartIdleTimer();
  }
  ~FakePlugin() override { StopIdleTimer(); }

  void OnIdle() override {
    if (inHostCall) tickDuringHostCall = true;
    if (onIdleThread && !mv7::vst3::IdleThread::OnIdleThread()) tickOffThread = true;
    const double wanted = changeFromIdle.exchange(-1.0);
    if (wanted >= 0.0) SetParamFromUI(0, wanted);
    ++ticks;
  }
  // Each block as it was rendered: its frames and the time it was given.
  void RenderBlock(double** inputs, double** outputs, int frames) override {
    blocks.push_back({frames, GetTimeInfo()});
    IPlugProcessor::RenderBlock(inputs, outputs, frames);
  }
  // Host changes, with the frames rendered before each.
  void OnParamChange(int index, ParamChangeSource source) override {
    if (source == ParamChangeSource::Host) hostChanges.push_back({index, RenderedFrames()});
  }
  int RenderedFrames() const {
    int n = 0;
    for (const auto& b : blocks) n += b.frames;
    return n;
  }

  int LoadState(const ByteChunk& chunk, int startPos) override {
    inHostCall = true;
    std::this_thread::sleep_for(slowLoad);
    const int result = IPlugAPIBase::LoadState(chunk, startPos);
    inHostCall = false;
    return result;
  }

  struct Block {
    int frames;
    TimeInfo time;
  };
  std::vector<Block> blocks;                     // audio thread (the test's, here)
  std::vector<std::pair<int, int>> hostChanges;  // {index, frames rendered before}
  std::atomic<int> ticks{0};
  std::atomic<bool> inHostCall{false};
  std::atomic<bool> tickDuringHostCall{false};
  std::atomic<bool> tickOffThread{false};
  bool onIdleThread = true;
  std::atomic<double> changeFromIdle{-1.0};
  std::chrono::milliseconds slowLoad{0};
};

template <class F>
bool WaitFor(F done) {
  for (int i = 0; i < 400; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return done();
}

class Wrapper : public ::testing::Test {
 protected:
  void SetUp() override {
    wrapper = new iplug::IPlugVST3([this](const iplug::InstanceInfo& info, iplug::Vst3HostSink& sink) {
      auto made = std::make_unique<iplug::HostedPlugin<FakePlugin>>(info, sink);
      plugin = made.get();
      return made;
    });
    host = std::make_unique<PluginInstance>(static_cast<IAudioProcessor*>(wrapper));
    wrapper->release();  // the host's references keep it
    ASSERT_TRUE(host->Initialize());
    ASSERT_TRUE(host->Start(48000.0, 64));
  }
  void TearDown() override { host.reset(); }

  iplug::IPlugVST3* wrapper = nullptr;
  FakePlugin* plugin = nullptr;
  std::unique_ptr<PluginInstance> host;
};

TEST_F(Wrapper, TheIdleTickRunsWithoutAnEditorAndNeverDuringAHostCall) {
  ASSERT_TRUE(WaitFor([&] { return plugin->ticks > 2; })) << "ticks with no editor open";

  ByteChunk chunk;
  ASSERT_TRUE(plugin->SaveState(chunk));
  plugin->slowLoad = 150ms;  // a host call long enough for several ticks
  ASSERT_EQ(host->SetState(mv7::vst3::WrapState(chunk, 0x00010000)), kResultOk);
  EXPECT_FALSE(plugin->tickDuringHostCall);
  EXPECT_GT(wrapper->SkippedIdleTicks(), 0) << "ticks came while the host call ran, and were skipped";
  const int after = plugin->ticks;
  EXPECT_TRUE(WaitFor([&] { return plugin->ticks > after; })) << "and resume after it";
  EXPECT_FALSE(plugin->tickOffThread);
}

TEST_F(Wrapper, AChangeMadeOnTheIdleThreadReachesTheHostWithTheNextBlock) {
  plugin->changeFromIdle = 0.75;
  ASSERT_TRUE(WaitFor([&] { return plugin->changeFromIdle < 0.0; }));
  std::this_thread::sleep_for(30ms);  // let that tick finish
  for (const auto& call : host->Handler().Calls())
    EXPECT_NE(call.what, "perform") << "nothing on the idle thread calls the host";

  auto out = host->Process(64);
  auto* queue = out.changes.Find(0);
  ASSERT_NE(queue, nullptr) << "reported as an output parameter change";
  ASSERT_EQ(queue->points.size(), 1u);
  EXPECT_NEAR(queue->points[0].second, 0.75, 1e-12);
  EXPECT_EQ(host->Process(64).changes.getParameterCount(), 0) << "reported once";
}

TEST_F(Wrapper, AChangeMadeOnAHostThreadIsAnEdit) {
  // The test's thread stands for the host's user-interface thread (where the page's messages
  // arrive).
  plugin->BeginParamChangeFromUI(0);
  plugin->SetParamFromUI(0, 0.25);
  plugin->EndParamChangeFromUI(0);
  const auto calls = host->Handler().Calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].what, "begin");
  EXPECT_EQ(calls[1].what, "perform");
  EXPECT_NEAR(calls[1].value, 0.25, 1e-12);
  EXPECT_EQ(calls[2].what, "end");
  EXPECT_EQ(host->Process(64).changes.getParameterCount(), 0);
}

TEST_F(Wrapper, MidiAndSysExSentOutsideProcessingLeaveWithTheNextBlock) {
  ASSERT_TRUE(plugin->SendMidiOut(MidiMsg::ControlChange(2, 74, 99)));
  const std::uint8_t sysex[] = {0xF0, 0x41, 0x10, 0x20, 0x30, 0xF7};
  ASSERT_TRUE(plugin->SendSysExOut(SysExMsg{0, 6, sysex}));
  auto out = host->Process(64);
  ASSERT_EQ(out.events.events.size(), 2u);
  const Event& cc = out.events.events[0];
  EXPECT_EQ(cc.type, Event::kLegacyMIDICCOutEvent);
  EXPECT_EQ(cc.midiCCOut.controlNumber, 74);
  EXPECT_EQ(cc.midiCCOut.value, 99);
  const Event& data = out.events.events[1];
  ASSERT_EQ(data.type, Event::kDataEvent);
  ASSERT_EQ(data.data.size, 6u);
  EXPECT_EQ(std::vector<std::uint8_t>(data.data.bytes, data.data.bytes + 6),
            std::vector<std::uint8_t>(std::begin(sysex), std::end(sysex)));
  EXPECT_TRUE(host->Process(64).events.events.empty());
}

TEST_F(Wrapper, NotesFromTheHostAreEchoedAtTheirOffsetsAcrossPieces) {
  // The block is longer than announced (64): the note at 100 falls in the second piece and
  // still leaves at 100.
  EventList notes;
  notes.AddNoteOn(100, 60, 0.5f);
  auto out = host->Process(200, &notes);
  ASSERT_EQ(out.result, kResultOk);
  ASSERT_EQ(out.events.events.size(), 1u);
  EXPECT_EQ(out.events.events[0].type, Event::kNoteOnEvent);
  EXPECT_EQ(out.events.events[0].sampleOffset, 100);
}

// A call longer than the announced 64 frames is rendered in pieces of at most 64, also cut at
// each automation point so the change applies at its sample; every piece gets the host's time
// moved on to its first frame.
TEST_F(Wrapper, PiecesFollowTheBlockSizeAndTheAutomationWithTheirOwnTime) {
  plugin->blocks.clear();
  mv7::vst3host::ParameterChanges changes;
  changes.Add(1, 100, 1.0);
  ProcessContext context{};
  context.state =
      ProcessContext::kPlaying | ProcessContext::kTempoValid | ProcessContext::kProjectTimeMusicValid;
  context.sampleRate = 48000.0;
  context.projectTimeSamples = 4800;
  context.tempo = 150.0;
  context.projectTimeMusic = 8.0;
  ASSERT_EQ(host->Process(200, nullptr, &changes, &context).result, kResultOk);

  std::vector<int> frames;
  for (const auto& b : plugin->blocks) frames.push_back(b.frames);
  EXPECT_EQ(frames, (std::vector<int>{64, 36, 64, 36}));
  ASSERT_EQ(plugin->hostChanges.size(), 1u);
  EXPECT_EQ(plugin->hostChanges[0], (std::pair<int, int>{1, 100})) << "applied before frame 100, not before";
  int start = 0;
  for (const auto& b : plugin->blocks) {
    EXPECT_DOUBLE_EQ(b.time.tempo, 150.0);
    EXPECT_TRUE(b.time.transportIsRunning);
    EXPECT_DOUBLE_EQ(b.time.samplePos, 4800.0 + start);
    EXPECT_NEAR(b.time.ppqPos, 8.0 + start * 150.0 / 60.0 / 48000.0, 1e-12);
    start += b.frames;
  }
}

TEST_F(Wrapper, ProcessingBeforeActivationIsSilentAndRefused) {
  host->Stop();
  auto out = host->Process(64);
  EXPECT_NE(out.result, kResultOk);
  for (const auto& channel : out.channels)
    for (double v : channel) ASSERT_EQ(v, 0.0);
}

}  // namespace
