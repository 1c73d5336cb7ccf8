// The size a view takes at attach, against the instrument's limits (910 x 650 and up, scaled)
// and the effect's one size (900 x 200, scaled).
#include "vst3/AttachSize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace {

using mv7::vst3::AttachSize;
using mv7::vst3::DecideAttachSize;

// Rounds half up, as the plug-in's limits are taken here: 1180 × 1.5 = 1770.0, plus 0.5, truncates
// to 1770, and 760 × 1.5 gives 1140.
int Scaled(int n, float s) { return static_cast<int>(static_cast<float>(n) * s + 0.5f); }

TEST(AttachSize, AParentBelowTheLimitsKeepsTheRememberedSizeAndAsksTheHostForIt) {
  struct Case {
    const char* what;
    bool resizable;
    int parentWidth, parentHeight, rememberedWidth, rememberedHeight;
    float scale;
    AttachSize expected;
  };
  // Each case gives the parent's size, the remembered size and the scale; askHost is expected true
  // whenever the parent's size falls outside the clamp's limits, and false when the clamp leaves
  // it unchanged.
  const Case cases[] = {
      {"instrument, 1 x 1 parent, remembered", true, 1, 1, 1300, 900, 1.0f, {1300, 900, true}},
      {"instrument, 1 x 1 parent, default", true, 1, 1, 1180, 760, 1.0f, {1180, 760, true}},
      {"instrument, 1 x 1 parent, scale 1.5", true, 1, 1, 1180, 760, 1.5f, {1770, 1140, true}},
      {"instrument, parent unreadable", true, 0, 0, 1180, 760, 1.0f, {1180, 760, true}},
      {"instrument, one side below its minimum", true, 1180, 600, 1300, 900, 1.0f, {1300, 900, true}},
      {"instrument, default taken as physical at 1.5", true, 1180, 760, 1180, 760, 1.5f, {1770, 1140, true}},
      {"instrument, a user's size is kept", true, 1400, 1000, 1180, 760, 1.0f, {1400, 1000, false}},
      {"instrument, exactly its minimum", true, 910, 650, 1180, 760, 1.0f, {910, 650, false}},
      {"instrument, remembered below today's limits", true, 1, 1, 100, 100, 1.0f, {910, 650, true}},
      {"effect, 1 x 1 parent", false, 1, 1, 900, 200, 1.0f, {900, 200, true}},
      {"effect, 1 x 1 parent, scale 2", false, 1, 1, 900, 200, 2.0f, {1800, 400, true}},
      {"effect, a parent too large", false, 1180, 760, 900, 200, 1.0f, {900, 200, true}},
      {"effect, already its size", false, 1350, 300, 900, 200, 1.5f, {1350, 300, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The plug-in's limits as ClampEditorSize keeps them, in the host's pixels.
    const auto clamp = [&](int& w, int& h) {
      // The lambda reports true only when the size was already within the limits, so the "exactly
      // its minimum" case with 910 × 650 passes unchanged and gives askHost false.
      const int ow = w, oh = h;
      if (c.resizable) {
        // Resizable sides run from the scaled minimum to 100000 scaled, so a 1 × 1 or 0 × 0 parent
        // is always pulled up.
        w = std::clamp(w, Scaled(910, c.scale), Scaled(100000, c.scale));
        h = std::clamp(h, Scaled(650, c.scale), Scaled(100000, c.scale));
      } else {
        w = Scaled(900, c.scale);
        h = Scaled(200, c.scale);
      }
      return w == ow && h == oh;
    };
    const AttachSize got = DecideAttachSize(c.parentWidth, c.parentHeight, c.rememberedWidth,
                                            c.rememberedHeight, c.scale, c.resizable, clamp);
    EXPECT_EQ(got.width, c.expected.width);
    EXPECT_EQ(got.height, c.expected.height);
    EXPECT_EQ(got.askHost, c.expected.askHost);
  }
}

TEST(AttachSize, AnAbsurdScaleGivesASizeInRange) {
  // The clamp reports every size as changed, so only DecideAttachSize's own bounds keep the result
  // between 1 and kMaxAttachSide, even for infinity, NaN and near-zero scales.
  const auto keep = [](int&, int&) { return false; };
  for (const float scale : {1e30f, 3.0e38f, std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN(), 1e-30f}) {
    SCOPED_TRACE(scale);
    const AttachSize got = DecideAttachSize(1, 1, 1180, 760, scale, true, keep);
    EXPECT_GE(got.width, 1);
    EXPECT_LE(got.width, mv7::vst3::kMaxAttachSide);
    EXPECT_GE(got.height, 1);
    EXPECT_LE(got.height, mv7::vst3::kMaxAttachSide);
  }
}

}  // namespace
