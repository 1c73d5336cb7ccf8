// The plug-in base's default state: every real value in index order, read back as far as the
// chunk goes, then one reset announcement from "Preset".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RecordingApi.h"

using mv7::test::RecordingApi;

TEST(PluginBase, DefaultStateRoundTripsEveryValue) {
  RecordingApi a(nullptr);
  a.ParamAt(0)->Set(0.8);
  a.ParamAt(1)->Set(3.0);
  a.ParamAt(2)->Set(-42.5);
  ByteChunk chunk;
  chunk.PutString("header");  // state is appended after what the host already wrote
  const int start = chunk.Size();
  ASSERT_TRUE(a.SaveState(chunk));
  EXPECT_EQ(chunk.Size(), start + 3 * 8);

  RecordingApi b(nullptr);
  EXPECT_EQ(b.LoadState(chunk, start), start + 24);
  EXPECT_EQ(b.ParamAt(0)->Value(), 0.8);
  EXPECT_EQ(b.ParamAt(1)->Value(), 3.0);
  EXPECT_EQ(b.ParamAt(2)->Value(), -42.5);
  // One announcement per parameter, all from "Preset".
  EXPECT_EQ(b.calls, (std::vector<std::string>{"change 0 Preset", "fromUI 0 Preset", "change 1 Preset",
                                               "fromUI 1 Preset", "change 2 Preset", "fromUI 2 Preset"}));
}

TEST(PluginBase, ShortChunkAppliesWhatFitsClampedAndReportsMinusOne) {
  ByteChunk chunk;
  chunk.Put(0.9);
  chunk.Put(7.0);              // beyond the enum's 0..4: clamped
  chunk.Put(std::int32_t{0});  // half a value
  RecordingApi b(nullptr);
  b.ParamAt(2)->Set(12.0);
  EXPECT_EQ(b.LoadState(chunk, 0), -1);
  EXPECT_EQ(b.ParamAt(0)->Value(), 0.9);
  EXPECT_EQ(b.ParamAt(1)->Value(), 4.0);
  EXPECT_EQ(b.ParamAt(2)->Value(), 12.0) << "a value that is not there keeps the old one";
  EXPECT_EQ(b.calls.size(), 6u) << "every parameter is still announced";
}
