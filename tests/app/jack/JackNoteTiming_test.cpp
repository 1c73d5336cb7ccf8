// Notes from a JACK keyboard sound at their own frame: a note-on sent at any frame of a period
// sounds the same number of frames after it was sent (its attack's first audible frame), never
// before it and well within a period, on a server of the test's own (48 kHz, 256-frame periods).
// "The same" allows the few frames by which the attack's first audible sample moves with the
// phase its oscillators start at (2 to 7 frames, the instrument alone, off line).
// The keyboard and the ear are plain JACK clients of the test's own (common/JackNoteTiming.h).
#include <gtest/gtest.h>

#include <algorithm>

#include "common/JackNoteTiming.h"

using mv7::test::JackServer;
using mv7::test::PlayingHost;
using mv7::test::TimingEar;
using mv7::test::TimingKeyboard;

TEST(JackNoteTiming, ANoteSoundsAtTheSameLatencyWhateverFrameOfThePeriodItWasSentAt) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  TimingKeyboard keys;  // there before the program starts, as a keyboard is
  TimingEar ear;
  ASSERT_TRUE(keys.Ok() && ear.Ok());
  PlayingHost program(256);
  ASSERT_EQ(program.Start(), "") << jack.ServerLog();
  ASSERT_TRUE(jack.IsConnected(TimingKeyboard::Port(), "Morva-7:midi in"))
      << "the keyboard plays into the client that renders the audio";
  ASSERT_TRUE(jack.Connect("Morva-7:outport 0", TimingEar::Port()));

  // First, last, block edges inside the period, and between them.
  const std::vector<unsigned> frames = {0, 1, 63, 64, 65, 127, 128, 200, 254, 255};
  int missed = 0;
  const std::vector<std::int64_t> latencies =
      PlayTimedNotes(keys, ear, frames, static_cast<int>(frames.size()), missed);
  EXPECT_EQ(missed, 0);
  ASSERT_FALSE(latencies.empty());
  std::string all;
  for (std::size_t i = 0; i < latencies.size(); ++i)
    all += std::to_string(frames[i % frames.size()]) + ":" + std::to_string(latencies[i]) + " ";
  RecordProperty("frame_latency", all);
  const auto [low, high] = std::minmax_element(latencies.begin(), latencies.end());
  EXPECT_GE(*low, 0) << "a note sounded before it was sent; frame:latency " << all;
  EXPECT_LT(*high, 64) << "frame:latency " << all;
  EXPECT_LE(*high - *low, 8) << "the latency depends on the frame; frame:latency " << all;
}
