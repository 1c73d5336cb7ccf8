// Where the host's time line puts device MIDI in its 64-frame blocks: a message the stream brings
// at its frame (JACK) sounds at that frame when the buffers hold whole blocks and one block later
// otherwise, for every frame of the buffer; a message from a MIDI library's thread (ALSA) goes
// where it arrived in the buffer before, in its order, unless the buffers do not come at their time.
#include "app/MidiTimeline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using mv7::app::MidiTimeline;

namespace {

constexpr double kRate = 48000;
constexpr std::int64_t kSecondNs = 1000000000;

// Frames from the stream's start at which each message was handed to a block.
struct Played {
  int key;
  std::int64_t frame;
};

// Renders `frames` as the host does: whole blocks, one after another, on one time line.
void RenderBlocks(MidiTimeline& t, std::int64_t& rendered, std::int64_t upTo, std::vector<Played>& out) {
  while (rendered < upTo) {
    t.TakeBlock([&](const MidiMsg& m) { out.push_back({m.data1, rendered + m.offset}); });
    rendered += MidiTimeline::kBlockFrames;
  }
}

}  // namespace

TEST(MidiTimeline, TheStreamsOwnMessagesKeepTheirFrameAtAConstantLatency) {
  struct Case {
    unsigned period;
    std::int64_t latency;
  };
  for (const Case c : {Case{256, 0}, Case{64, 0}, Case{32, 64}, Case{96, 64}, Case{48, 64}}) {
    SCOPED_TRACE(c.period);
    MidiTimeline t;
    t.Reset(kRate);
    std::int64_t streamFrames = 0, rendered = 0;
    std::vector<Played> played;
    std::vector<std::int64_t> sent;
    for (int buffer = 0; buffer < 12; ++buffer) {
      // One message at a different frame of each buffer, the first and the last included.
      const unsigned frame = (buffer * 37u) % c.period;
      const unsigned at = buffer == 0 ? 0 : (buffer == 1 ? c.period - 1 : frame);
      ASSERT_TRUE(t.AddAtFrame(MidiMsg::NoteOn(0, buffer, 100), at));
      sent.push_back(streamFrames + at);
      t.BeginBuffer(c.period, 0);
      EXPECT_EQ(t.LatencyFrames(), c.latency);
      // Output-only slicing: a block is rendered as soon as output is needed, so by the end of
      // this buffer every block that starts before its end is rendered.
      streamFrames += c.period;
      RenderBlocks(t, rendered, streamFrames, played);
    }
    RenderBlocks(t, rendered, streamFrames + 2 * MidiTimeline::kBlockFrames, played);
    ASSERT_EQ(played.size(), sent.size());
    for (std::size_t i = 0; i < played.size(); ++i) {
      EXPECT_EQ(played[i].key, static_cast<int>(i));
      EXPECT_EQ(played[i].frame - sent[i], c.latency) << "message " << i;
    }
  }
}

TEST(MidiTimeline, ArrivalsArePlacedWhereTheyCameInTheBufferBeforeAndKeepTheirOrder) {
  MidiTimeline t;
  t.Reset(kRate);
  const unsigned period = 256;  // 5.33 ms
  const std::int64_t periodNs = period * kSecondNs / 48000;
  const std::int64_t start = 10 * kSecondNs;
  std::int64_t rendered = 0;
  std::vector<Played> played;
  t.BeginBuffer(period, start);
  t.AddArrived(MidiMsg::NoteOn(0, 1, 100), start - 1000);  // no buffer before to measure: its start
  RenderBlocks(t, rendered, 256, played);
  t.BeginBuffer(period, start + periodNs);
  // Arrived a quarter and three quarters into the buffer before; an unknown time (a release held
  // over) and an earlier stamp after a later one stay in their order.
  t.AddArrived(MidiMsg::NoteOn(0, 2, 100), start + periodNs / 4);
  t.AddArrived(MidiMsg::NoteOn(0, 3, 100), start + periodNs * 3 / 4);
  t.AddArrived(MidiMsg::NoteOff(0, 3), 0);
  t.AddArrived(MidiMsg::NoteOn(0, 4, 100), start + periodNs / 2);
  RenderBlocks(t, rendered, 512, played);
  // A buffer that came three periods late: everything at its start.
  t.BeginBuffer(period, start + 4 * periodNs);
  t.AddArrived(MidiMsg::NoteOn(0, 5, 100), start + periodNs * 7 / 2);
  RenderBlocks(t, rendered, 768, played);

  const std::vector<std::pair<int, std::int64_t>> want = {{1, 0},         {2, 256 + 64},  {3, 256 + 192},
                                                          {3, 256 + 192}, {4, 256 + 192}, {5, 512}};
  ASSERT_EQ(played.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(played[i].key, want[i].first) << i;
    EXPECT_NEAR(static_cast<double>(played[i].frame), static_cast<double>(want[i].second), 1.0) << i;
  }
}

TEST(MidiTimeline, AFullTimeLineDropsAndCounts) {
  MidiTimeline t;
  t.Reset(kRate);
  for (int i = 0; i < MidiTimeline::kCapacity; ++i) ASSERT_TRUE(t.AddAtFrame(MidiMsg::NoteOn(0, 1, 1), 0));
  EXPECT_FALSE(t.AddAtFrame(MidiMsg::NoteOn(0, 2, 1), 0));
  t.BeginBuffer(64, 0);
  EXPECT_FALSE(t.AddArrived(MidiMsg::NoteOn(0, 3, 1), 0));
  EXPECT_EQ(t.TakeDropped(), 2u);
  EXPECT_EQ(t.Pending(), MidiTimeline::kCapacity);
}
