// The effect plug-in's object: its one editor size is given in the display's pixels once the
// editor has a parent window: 1350 x 300 on a 150 % display; in a host it keeps no window state.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "plugin/HostedEditorRig.h"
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

namespace mv7::test {
namespace {

TEST(EffectPluginEditor, InAHostOnAScaledDisplayTheOneSizeIsAskedInDevicePixels) {
  struct Case {
    float scale;
    std::pair<int, int> attach;
    std::vector<std::pair<int, int>> asked;
  };
  const Case cases[] = {
      {1.5f, {900, 200}, {{1350, 300}}},  // the default taken as physical pixels
      {1.5f, {1350, 300}, {}},
      {1.0f, {900, 200}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    PluginHarness h = MakeHostedHarness();
    Attach(h, c.scale, c.attach.first, c.attach.second);
    EXPECT_EQ(Hosted(h).hostResizes, c.asked);
    int w = 900, ht = 200;
    EXPECT_EQ(Hosted(h).ClampEditorSize(w, ht), c.scale == 1.0f);
    EXPECT_EQ(std::make_pair(w, ht), c.scale == 1.0f ? std::make_pair(900, 200) : std::make_pair(1350, 300));
    // The page's request is always the one size, through the host.
    Hosted(h).hostResizes.clear();
    ASSERT_TRUE(SendHosted(h, 100, std::string("\x10\x05\0\0\x84\x03\0\0", 8)));
    EXPECT_TRUE(Hosted(h).hostResizes.empty()) << "already at its size";
  }
}

TEST(EffectPluginEditor, ClosingKeepsNoWindowStateAndPutsTheRememberedSizeBack) {
  const auto file = editor::WindowState::FilePath();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << R"({"editorWidth":1400,"editorHeight":900})";
  const auto mark = LogMark();
  PluginHarness h = MakeHostedHarness();
  EXPECT_EQ(Count(LogSince(mark), "WindowState:"), 0) << "the effect reads no window state";
  EXPECT_FALSE(Hosted(h).RememberedEditorSizeValid());
  std::filesystem::remove(file);

  Attach(h, 1.5f, 1350, 300);
  EXPECT_EQ(std::make_pair(Hosted(h).EditorWidth(), Hosted(h).EditorHeight()), std::make_pair(1350, 300));
  h.Tick(100);
  Detach(h);
  EXPECT_EQ(std::make_pair(Hosted(h).EditorWidth(), Hosted(h).EditorHeight()), std::make_pair(900, 200));
  EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace mv7::test
