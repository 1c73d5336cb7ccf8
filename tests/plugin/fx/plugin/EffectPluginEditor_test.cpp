// The effect plug-in's object: its one editor size is given in the display's pixels once the
// editor has a parent window: 1350 x 300 on a 150 % display.
#include <gtest/gtest.h>

#include <cmath>

#include "plugin/Morva7Fixture.h"

using mv7::plugin::Morva7;
using mv7::test::MakeMorvaHarness;

TEST(EffectPluginEditor, ClampEditorSizeScalesWithTheParentWindowsDisplay) {
  struct Case {
    float scale;
    bool open;  // the editor has its parent window
    int width, height;
  };
  const Case cases[] = {
      {1.5f, true, 1350, 300}, {1.0f, true, 900, 200}, {1.25f, true, 1125, 250},
      {1.5f, false, 900, 200}, {NAN, true, 900, 200},  {-2.0f, true, 900, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    auto h = MakeMorvaHarness();
    auto& p = h.Plugin<Morva7>();
    EXPECT_EQ(p.ApiKind(), iplug::kApiVst3);
    h.WebViews().SetDpiScale(c.scale);
    if (c.open) h.OpenEditor();
    int w = 900, ht = 200;
    const bool already = p.ClampEditorSize(w, ht);
    EXPECT_EQ(w, c.width);
    EXPECT_EQ(ht, c.height);
    EXPECT_EQ(already, c.width == 900 && c.height == 200);
    // Asked again with its own answer, it is content.
    EXPECT_TRUE(p.ClampEditorSize(w, ht));
  }
}
