// The effect program's object: its configuration, its one editor size (whatever the window
// proposes), and the limits and size after a loaded state.
#include <gtest/gtest.h>

#include "EffectFixture.h"
#include "plugin/framework/ByteChunk.h"

using mv7::plugin::Morva7;
using mv7::test::MakeMorvaHarness;

TEST(EffectEditor, TheEffectProgramsConfiguration) {
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  EXPECT_EQ(p.PluginName(), "Morva-7 FX");
  EXPECT_EQ(p.ProductName(), "Morva-7 FX");
  EXPECT_EQ(p.UniqueId(), 0x4D566678);  // 'MVfx'
  EXPECT_EQ(p.ApiKind(), iplug::kApiStandalone);
  EXPECT_FALSE(p.IsInstrument());
  EXPECT_FALSE(p.DoesMidiIn());
  EXPECT_FALSE(p.DoesMidiOut());
  EXPECT_EQ(p.NChannels(iplug::kInput), 2);
  EXPECT_EQ(p.NChannels(iplug::kOutput), 2);
  EXPECT_EQ(p.EditorWidth(), 900);
  EXPECT_EQ(p.EditorHeight(), 200);
  EXPECT_EQ(p.MinWidth(), 900);
  EXPECT_EQ(p.MaxWidth(), 900);
  EXPECT_EQ(p.MinHeight(), 200);
  EXPECT_EQ(p.MaxHeight(), 200);
}

TEST(EffectEditor, ClampEditorSizeForcesNineHundredByTwoHundred) {
  struct Case {
    int width, height;
    bool already;
  };
  const Case cases[] = {{900, 200, true},  {1350, 300, false}, {900, 201, false},
                        {899, 200, false}, {0, 0, false},      {-5, 100000, false}};
  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  h.OpenEditor();  // the program's window scale plays no part
  h.WebViews().SetDpiScale(1.5f);
  for (const Case& c : cases) {
    int w = c.width, ht = c.height;
    EXPECT_EQ(p.ClampEditorSize(w, ht), c.already) << c.width << "x" << c.height;
    EXPECT_EQ(w, 900);
    EXPECT_EQ(ht, 200);
  }
}

TEST(EffectEditor, AfterLoadStateTheLimitsAreFixedAndTheSizeIsKept) {
  auto source = MakeMorvaHarness();
  ByteChunk chunk;
  ASSERT_TRUE(source.Plugin<Morva7>().SaveState(chunk));

  auto h = MakeMorvaHarness();
  auto& p = h.Plugin<Morva7>();
  p.SetEditorSize(912, 204);  // whatever it is, a loaded state leaves it
  p.SetSizeLimits(10, 100000, 10, 100000);
  // A bank state that asks the instrument for its taller layout changes nothing here.
  p.SetBankStateText(R"({"expandedTones":true})");
  ASSERT_GT(p.LoadState(chunk, 0), 0);
  EXPECT_EQ(p.EditorWidth(), 912);
  EXPECT_EQ(p.EditorHeight(), 204);
  EXPECT_EQ(p.MinWidth(), 900);
  EXPECT_EQ(p.MaxWidth(), 900);
  EXPECT_EQ(p.MinHeight(), 200);
  EXPECT_EQ(p.MaxHeight(), 200);
}
