// The instrument's editor in a host's window: the host attaching at the default size taken as
// physical pixels on a scaled display, a reopened editor brought back to its remembered size
// (again once the page has loaded), a host that scales by itself, sizes that are ignored, a
// refused resize, the clamp in device pixels and a loaded state forgetting the size.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "plugin/HostedEditorRig.h"

namespace mv7::test {
namespace {

using Size = std::pair<int, int>;
using Sizes = std::vector<Size>;

Size Remembered(PluginHarness& h) {
  const auto r = Hosted(h).RememberedEditorSize();
  return {r.width, r.height};
}
Size Editor(PluginHarness& h) { return {Hosted(h).EditorWidth(), Hosted(h).EditorHeight()}; }

TEST(HostEditorSize, AtOneAndAHalfTheAttachSizeDecidesTheCorrection) {
  struct Case {
    Size attach;
    Sizes asked;  // of the host
  };
  const Case cases[] = {
      {{1180, 760}, {{1770, 1140}}},  // the default taken as physical pixels
      {{1770, 1140}, {}},             // already scaled
      {{1365, 975}, {{1770, 1140}}},  // the minimum taken as physical pixels
      {{1200, 900}, {{1770, 1140}}},  // shrunk below the minimum (800 x 600 logical)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.attach.first) + "x" + std::to_string(c.attach.second));
    PluginHarness h = MakeHostedHarness();
    Attach(h, 1.5f, c.attach.first, c.attach.second);
    EXPECT_EQ(Hosted(h).hostResizes, c.asked);
    // The host followed: 1770 x 1140 device pixels are 1180 x 760 logical ones.
    EXPECT_EQ(Remembered(h), Size(1180, 760));
    EXPECT_TRUE(Hosted(h).RememberedEditorSizeValid());
    EXPECT_EQ(Editor(h), Size(1770, 1140)) << "the host is told the physical size";
  }
}

TEST(HostEditorSize, AReopenIsBroughtToTheRememberedSizeAndAskedAgainOnceThePageLoaded) {
  PluginHarness h = MakeHostedHarness();
  Attach(h, 1.5f, 1770, 1140);
  ASSERT_TRUE(
      SendHosted(h, 100, std::string("\x14\x05\0\0\x20\x03\0\0", 8)));  // the page asks for 1300 x 800
  EXPECT_EQ(Hosted(h).hostResizes, (Sizes{{1950, 1200}}));
  EXPECT_EQ(Remembered(h), Size(1300, 800));
  Detach(h);
  EXPECT_EQ(Editor(h), Size(1300, 800)) << "closed: the logical size for the next getSize";

  // The host reopens at a default of its own and, this time, does not follow.
  Hosted(h).follow = false;
  Hosted(h).hostResizes.clear();
  Attach(h, 1.5f, 1180, 760);
  EXPECT_EQ(Hosted(h).hostResizes, (Sizes{{1950, 1200}}));
  EXPECT_EQ(Editor(h), Size(1180, 760));
  const auto mark = LogMark();
  ASSERT_TRUE(SendHosted(h, 222, ""));  // the page (re)loads: the initial state
  EXPECT_EQ(Hosted(h).hostResizes, (Sizes{{1950, 1200}, {1950, 1200}}));
  EXPECT_EQ(Count(LogSince(mark), "OnWebContentLoaded[VST3]: deferred host resize to 1950x1200 phys"), 1);
  ASSERT_TRUE(SendHosted(h, 222, ""));
  EXPECT_EQ(Hosted(h).hostResizes.size(), 2u) << "asked again once only";
  EXPECT_EQ(Remembered(h), Size(1300, 800)) << "a correction leaves the remembered size";
}

TEST(HostEditorSize, AFreshInstanceInAHostThatScalesByItselfGetsTheDefaultSize) {
  struct Case {
    const char* what;
    Size preAttach;  // {0, 0}: none
    Size client;
    bool corrected;
  };
  const Case cases[] = {
      {"the reference size", {0, 0}, {1770, 1140}, true},
      {"within 24 px of it", {0, 0}, {1750, 1160}, true},
      {"a pre-attach size within 8 px", {1776, 1134}, {1700, 1100}, true},
      {"a pre-attach size 9 px off", {1779, 1140}, {1700, 1100}, false},
      {"a size of the user's", {0, 0}, {1400, 900}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PluginHarness h = MakeHostedHarness();
    if (c.preAttach.first > 0) Hosted(h).OnParentWindowResize(c.preAttach.first, c.preAttach.second);
    Hosted(h).follow = false;
    Attach(h, 1.0f, c.client.first, c.client.second);
    EXPECT_EQ(Hosted(h).hostResizes, (c.corrected ? Sizes{{1180, 760}} : Sizes{}));
    EXPECT_EQ(Hosted(h).RememberedEditorSizeValid(), !c.corrected);
  }
}

TEST(HostEditorSize, EmptyAndPreAttachSizesAreIgnored) {
  PluginHarness h = MakeHostedHarness();
  const auto mark = LogMark();
  Hosted(h).OnParentWindowResize(1400, 900);  // no window yet
  Hosted(h).OnParentWindowResize(0, 0);
  Attach(h, 1.5f, 0, 0);
  Hosted(h).window.SetClient(-5, 700);
  Hosted(h).OnParentWindowResize(-5, 700);
  const std::string log = LogSince(mark);
  EXPECT_EQ(Count(log, "OnParentWindowResize[VST3]: ignoring pre-attach resize"), 2);
  EXPECT_EQ(Count(log, "OnParentWindowResize: ignoring empty client="), 2);
  EXPECT_TRUE(Hosted(h).hostResizes.empty());
  EXPECT_FALSE(Hosted(h).RememberedEditorSizeValid());
  EXPECT_EQ(Remembered(h), Size(1180, 760));
  EXPECT_FALSE(Hosted(h).EditorWindowState().SavePending());
}

TEST(HostEditorSize, ARefusedResizeMakesTheNextSizeTheRememberedOne) {
  PluginHarness h = MakeHostedHarness();
  Hosted(h).follow = false;
  Attach(h, 1.5f, 1180, 760);
  EXPECT_EQ(Hosted(h).hostResizes, (Sizes{{1770, 1140}}));
  EXPECT_FALSE(Hosted(h).RememberedEditorSizeValid());
  Hosted(h).OnParentWindowResize(1180, 760);  // the host kept its size
  EXPECT_EQ(Hosted(h).hostResizes.size(), 1u) << "the attach check runs once per object";
  EXPECT_EQ(Remembered(h), Size(786, 506));
  EXPECT_EQ(Hosted(h).EditorWindowState().PendingSize(), (editor::EditorSize{786, 506}));
}

TEST(HostEditorSize, TheClampWorksInTheHostsDevicePixels) {
  struct Case {
    float scale;
    bool expanded;
    Size proposed, clamped;
  };
  const Case cases[] = {
      {2.0f, false, {1000, 1400}, {1820, 1400}}, {2.0f, false, {1820, 1300}, {1820, 1300}},
      {2.0f, true, {2000, 1500}, {2000, 2000}},  {1.5f, false, {300000, 100}, {150000, 975}},
      {1.0f, false, {900, 700}, {910, 700}},     {1.0f, true, {1000, 1000}, {1000, 1000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    PluginHarness h = MakeHostedHarness();
    Attach(h, c.scale, 1820, 1520);
    if (c.expanded) ASSERT_TRUE(SendHosted(h, 200, R"({"expandedTones":true})"));
    int w = c.proposed.first, ht = c.proposed.second;
    EXPECT_EQ(Hosted(h).ClampEditorSize(w, ht), c.proposed == c.clamped);
    EXPECT_EQ(Size(w, ht), c.clamped);
  }
}

TEST(HostEditorSize, ALoadedStateForgetsTheRememberedSize) {
  PluginHarness source = MakeHostedHarness();
  ByteChunk chunk;
  ASSERT_TRUE(Hosted(source).SaveState(chunk));

  PluginHarness h = MakeHostedHarness();
  Attach(h, 1.0f, 1400, 900);
  EXPECT_EQ(Remembered(h), Size(1400, 900));
  ASSERT_GT(Hosted(h).LoadState(chunk, 0), 0);
  EXPECT_FALSE(Hosted(h).RememberedEditorSizeValid());
  EXPECT_EQ(Remembered(h), Size(1180, 760));
  EXPECT_EQ(Editor(h), Size(1180, 760));
  // Not valid: a reopen at the host's size is no reopen to correct.
  Detach(h);
  Hosted(h).hostResizes.clear();
  Attach(h, 1.0f, 1300, 800);
  EXPECT_TRUE(Hosted(h).hostResizes.empty());
  EXPECT_EQ(Remembered(h), Size(1300, 800));
}

TEST(HostEditorSize, TheWindowStateFileSeedsANewInstancesRememberedSize) {
  const auto file = editor::WindowState::FilePath();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"({"editorWidth":1400,"editorHeight":900})";
  PluginHarness h = MakeHostedHarness();
  EXPECT_TRUE(Hosted(h).RememberedEditorSizeValid());
  EXPECT_EQ(Remembered(h), Size(1400, 900));
  Hosted(h).follow = false;
  Attach(h, 1.5f, 1180, 760);  // the attach check first, then the reopen check
  EXPECT_EQ(Hosted(h).hostResizes, (Sizes{{1770, 1140}}));
  Hosted(h).window.SetClient(1770, 1140);
  Hosted(h).OnParentWindowResize(1770, 1140);
  EXPECT_EQ(Hosted(h).hostResizes, (Sizes{{1770, 1140}, {2100, 1350}}));
  Detach(h);
  EXPECT_EQ(Editor(h), Size(1400, 900));
}

}  // namespace
}  // namespace mv7::test
