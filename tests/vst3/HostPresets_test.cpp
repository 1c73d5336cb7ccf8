// The host's program list over the preset slots: the first recall of an empty slot captures
// the state, later recalls return to it.
#include <gtest/gtest.h>

#include "plugin/framework/IPluginBase.h"
#include "vst3/HostPresets.h"

namespace {

class TwoParamPlugin : public iplug::IPluginBase {
 public:
  explicit TwoParamPlugin(int presets) : IPluginBase(Config(presets), nullptr) {
    ParamAt(0)->Define("A", 0.25, 0.0, 1.0, 0.001);
    ParamAt(1)->DefineEnum("B", 0, 3, "", 0, "", {"x", "y", "z"});
  }
  void BeginParamChangeFromUI(int) override {}
  void EndParamChangeFromUI(int) override {}
  void OnStateRestored() override { ++restored; }
  int LoadState(const ByteChunk& chunk, int startPos) override {
    return failLoads ? -1 : IPluginBase::LoadState(chunk, startPos);
  }

  int restored = 0;
  bool failLoads = false;

 private:
  static PluginConfig Config(int presets) {
    PluginConfig c;
    c.nParams = 2;
    c.nPresets = presets;
    return c;
  }
};

TEST(HostPresets, FirstRecallCapturesTheStateLaterRecallsRestoreIt) {
  TwoParamPlugin plugin(1);
  int current = -1;
  EXPECT_EQ(iplug::PresetNameAt(plugin, 0), "empty");

  plugin.ParamAt(0)->Set(0.6);
  ASSERT_TRUE(iplug::RecallPreset(plugin, 0, current));
  EXPECT_EQ(current, 0);
  EXPECT_EQ(iplug::PresetNameAt(plugin, 0), "user preset 1");
  EXPECT_EQ(plugin.restored, 1);

  plugin.ParamAt(0)->Set(0.1);
  plugin.ParamAt(1)->Set(2.0);
  ASSERT_TRUE(iplug::RecallPreset(plugin, 0, current));
  EXPECT_DOUBLE_EQ(plugin.ParamAt(0)->Value(), 0.6);
  EXPECT_DOUBLE_EQ(plugin.ParamAt(1)->Value(), 0.0);
  EXPECT_EQ(iplug::PresetNameAt(plugin, 0), "user preset 1") << "named once";
  EXPECT_EQ(plugin.restored, 2);
}

TEST(HostPresets, NamesCountTheUserPresetsBefore) {
  TwoParamPlugin plugin(3);
  int current = 0;
  ASSERT_TRUE(iplug::RecallPreset(plugin, 2, current));
  ASSERT_TRUE(iplug::RecallPreset(plugin, 0, current));
  EXPECT_EQ(iplug::PresetNameAt(plugin, 2), "user preset 1");
  EXPECT_EQ(iplug::PresetNameAt(plugin, 0), "user preset 2");
  EXPECT_EQ(iplug::PresetNameAt(plugin, 1), "empty");
  EXPECT_EQ(current, 0);
}

TEST(HostPresets, OutOfRangeAndFailedLoadsLeaveTheIndex) {
  TwoParamPlugin plugin(1);
  int current = 0;
  EXPECT_FALSE(iplug::RecallPreset(plugin, 1, current));
  EXPECT_FALSE(iplug::RecallPreset(plugin, -1, current));
  EXPECT_EQ(iplug::PresetNameAt(plugin, 5), "");
  EXPECT_EQ(iplug::PresetNameAt(plugin, -1), "");

  ASSERT_TRUE(iplug::RecallPreset(plugin, 0, current));
  current = 7;  // as if another program were current
  plugin.failLoads = true;
  EXPECT_FALSE(iplug::RecallPreset(plugin, 0, current));
  EXPECT_EQ(current, 7);
  EXPECT_EQ(plugin.restored, 1);
}

}  // namespace
