// The processor's channels: connection, attaching host buffers, scratch buffers for the
// unconnected, and the default pass-through render.
#include <gtest/gtest.h>

#include <vector>

#include "plugin/framework/IPlugProcessor.h"

using iplug::kInput;
using iplug::kOutput;

namespace {

PluginConfig Io(const char* text) {
  PluginConfig c;
  c.channelIo = text;
  return c;
}

// Records what reached it.
class MidiThru : public iplug::IPlugProcessor {
 public:
  MidiThru() : IPlugProcessor(Io("0-2")) {}
  bool SendMidiOut(const MidiMsg& m) override {
    sent.push_back(m);
    return m.data1 != 99;  // the "port" refuses note 99
  }
  std::vector<MidiMsg> sent;
};

}  // namespace

TEST(Processor, DefaultsBeforeTheHostSetsAnything) {
  PluginConfig c = Io("2-2");
  c.latency = 32;
  c.pluginType = iplug::kPluginTypeInstrument;
  c.midiIn = true;
  iplug::IPlugProcessor p(c);
  EXPECT_EQ(p.SampleRate(), 48000.0);
  EXPECT_EQ(p.BlockSize(), 0);
  EXPECT_EQ(p.Latency(), 32);
  EXPECT_TRUE(p.IsInstrument());
  EXPECT_TRUE(p.DoesMidiIn());
  EXPECT_FALSE(p.DoesMidiOut());
  EXPECT_EQ(p.GetTimeInfo().tempo, 120.0);
  EXPECT_FALSE(p.GetTimeInfo().transportIsRunning);
  EXPECT_EQ(p.CountConnectedChannels(kInput), 0);
  EXPECT_EQ(p.CountConnectedChannels(kOutput), 0);
}

TEST(Processor, DefaultRenderCopiesInputsAndSilencesTheRest) {
  iplug::IPlugProcessor p(Io("1-2"));
  p.ChangeBlockSize(4);
  std::vector<double> in{1, 2, 3, 4}, outL(4, 9.0), outR(4, 9.0);
  double* ins[] = {in.data()};
  double* outs[] = {outL.data(), outR.data()};
  p.SetChannelsConnected(kInput, 0, 1, true);
  p.SetChannelsConnected(kOutput, 0, 2, true);
  p.AttachChannelBuffers(kInput, 0, 1, ins);
  p.AttachChannelBuffers(kOutput, 0, 2, outs);
  p.RunRenderBlock(4);
  EXPECT_EQ(outL, in);
  EXPECT_EQ(outR, std::vector<double>(4, 0.0));
}

TEST(Processor, UnconnectedChannelsUseTheirScratchAndTakeNoHostBuffer) {
  iplug::IPlugProcessor p(Io("0-2.2"));  // four outputs
  p.ChangeBlockSize(8);
  p.SetChannelsConnected(kOutput, 0, 4, true);
  p.SetChannelsConnected(kOutput, 1, 2, false);  // 1 and 2 unconnected
  EXPECT_EQ(p.CountConnectedChannels(kOutput), 2);
  std::vector<double> a(8, 5.0), b(8, 5.0);
  double* buffers[] = {a.data(), b.data()};  // one pointer per connected channel
  p.AttachChannelBuffers(kOutput, 0, 4, buffers);
  EXPECT_EQ(p.ChannelData(kOutput, 0), a.data());
  EXPECT_EQ(p.ChannelData(kOutput, 3), b.data());
  ASSERT_NE(p.ChannelData(kOutput, 1), nullptr);
  EXPECT_NE(p.ChannelData(kOutput, 1), a.data());
  EXPECT_NE(p.ChannelData(kOutput, 1), p.ChannelData(kOutput, 2));
  p.RunRenderBlock(8);  // writes silence into all four without touching anything else
  EXPECT_EQ(a, std::vector<double>(8, 0.0));
  EXPECT_EQ(b, std::vector<double>(8, 0.0));

  // Ranges past the last channel are cut, not written.
  p.SetChannelsConnected(kOutput, 3, 10, false);
  EXPECT_EQ(p.CountConnectedChannels(kOutput), 1);
  EXPECT_EQ(p.ChannelData(kOutput, 4), nullptr);
}

TEST(Processor, BlockSizeChangeKeepsUnconnectedChannelsOnLiveScratch) {
  iplug::IPlugProcessor p(Io("0-2"));
  p.ChangeBlockSize(4);
  p.SetChannelsConnected(kOutput, 0, 2, false);
  const double* before = p.ChannelData(kOutput, 1);
  p.ChangeBlockSize(4096);
  EXPECT_EQ(p.BlockSize(), 4096);
  // The grown buffer is new memory (the old one was freed only after it was taken).
  EXPECT_NE(p.ChannelData(kOutput, 1), before);
  // Rendering the whole new block size into the scratch buffers must stay inside them
  // (AddressSanitizer would catch a stale pointer to the old, smaller buffers).
  p.RunRenderBlock(4096);
  for (int i : {0, 4095}) EXPECT_EQ(p.ChannelData(kOutput, 1)[i], 0.0);
}

TEST(Processor, RenderNeverRunsPastTheBlockSize) {
  iplug::IPlugProcessor p(Io("0-1"));
  p.ChangeBlockSize(4);
  std::vector<double> out(8, 7.0);
  double* outs[] = {out.data()};
  p.SetChannelsConnected(kOutput, 0, 1, true);
  p.AttachChannelBuffers(kOutput, 0, 1, outs);
  p.RunRenderBlock(8);
  EXPECT_EQ(out, (std::vector<double>{0, 0, 0, 0, 7, 7, 7, 7}));
}

TEST(Processor, MidiThruAndOutLists) {
  MidiThru p;
  p.HandleMidiMsg(MidiMsg::NoteOn(1, 60, 100));
  ASSERT_EQ(p.sent.size(), 1u);
  EXPECT_EQ(p.sent[0], MidiMsg::NoteOn(1, 60, 100));

  const MidiMsg all[] = {MidiMsg::NoteOn(0, 1, 1), MidiMsg::NoteOn(0, 2, 1)};
  EXPECT_TRUE(p.SendMidiOutList(all));
  const MidiMsg oneFails[] = {MidiMsg::NoteOn(0, 99, 1), MidiMsg::NoteOn(0, 3, 1)};
  EXPECT_FALSE(p.SendMidiOutList(oneFails));
  EXPECT_EQ(p.sent.size(), 5u) << "every message is still offered after a failure";
}
