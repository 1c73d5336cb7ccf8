// The editor's size in its parent window, over a fake parent: the remembered size opens the
// editor, a scaled display's first sizes are corrected once and then recorded in logical pixels,
// a drag is written once after it stops, closing writes at once, and the clamp of the limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "EditorRig.h"

namespace mv7::test {
namespace {

void WriteWindowState(const std::string& text) {
  const auto file = editor::WindowState::FilePath();
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

TEST(EditorSize, TheRememberedSizeOpensTheEditorClamped) {
  const std::pair<const char*, std::pair<int, int>> cases[] = {
      {R"({"editorWidth":500,"editorHeight":300})", {910, 650}},
      {R"({"editorWidth":1400,"editorHeight":900})", {1400, 900}},
      {R"({"editorWidth":1180.5,"editorHeight":900})", {1180, 760}},
  };
  for (const auto& [text, size] : cases) {
    WriteWindowState(text);
    FakeEditorParent parent;
    PluginHarness h = MakeRigHarness(&parent);
    h.OpenEditor();
    EXPECT_EQ(std::make_pair(Rig(h).EditorWidth(), Rig(h).EditorHeight()), size) << text;
    EXPECT_EQ(parent.mMinWidth, 910);
  }
}

TEST(EditorSize, AtOneAndAHalfTheFirstSizeIsCorrectedThenRecordedInLogicalPixels) {
  FakeEditorParent parent;
  parent.mScale = 1.5f;
  parent.SetClient(1180, 760);  // the window came up at the unscaled size
  PluginHarness h = MakeRigHarness(&parent);
  Rig(h).EditorWindowState().SetClock([&] { return h.Loop().NowMs(); });
  h.OpenEditor();
  Rig(h).OnParentWindowResize(1180, 760);
  ASSERT_EQ(parent.mResizes.size(), 1u);
  EXPECT_EQ(parent.mResizes[0], std::make_pair(1770, 1140));
  EXPECT_FALSE(Rig(h).EditorWindowState().SavePending());

  Rig(h).OnParentWindowResize(1770, 1140);  // the corrected size arrives
  EXPECT_EQ(parent.mResizes.size(), 1u) << "corrected once";
  EXPECT_EQ(Rig(h).EditorWidth(), 1180);
  EXPECT_EQ(Rig(h).EditorHeight(), 760);
  EXPECT_FALSE(Rig(h).EditorWindowState().SavePending()) << "the saved default size";

  parent.SetClient(1950, 1200);  // the user drags
  Rig(h).OnParentWindowResize(1950, 1200);
  EXPECT_EQ(parent.mResizes.size(), 1u);
  EXPECT_EQ(Rig(h).EditorWindowState().PendingSize(), (editor::EditorSize{1300, 800}));
  EXPECT_EQ(Rig(h).EditorWidth(), 1300);
}

TEST(EditorSize, ADragIsWrittenOnceAfterItStopsAndClosingWritesAtOnce) {
  FakeEditorParent parent;
  PluginHarness h = MakeRigHarness(&parent);
  Rig(h).EditorWindowState().SetClock([&] { return h.Loop().NowMs(); });
  h.OpenEditor();
  const auto file = editor::WindowState::FilePath();
  for (int t = 0; t < 100; ++t) {  // two seconds of 20 ms ticks
    parent.SetClient(1200 + t, 780);
    Rig(h).OnParentWindowResize(1200 + t, 780);
    h.Tick();
  }
  EXPECT_FALSE(std::filesystem::exists(file));
  h.Tick(18);  // 380 ms after the last size
  EXPECT_FALSE(std::filesystem::exists(file));
  h.Tick(1);  // 400 ms
  EXPECT_EQ(ReadFileText(file), "{\n  \"editorHeight\": 780,\n  \"editorWidth\": 1299\n}\n");
  EXPECT_EQ(Count(LogText(), "WindowState: saved editor size"), 1);

  // A page request, then closing 100 ms later: the size the window took is written at once.
  ASSERT_TRUE(Send(h, 100, std::string("\x10\x05\0\0\x84\x03\0\0", 8)));  // 1296 x 900
  EXPECT_EQ(parent.mResizes.back(), std::make_pair(1296, 900));
  h.Tick(5);
  h.CloseEditor();
  EXPECT_EQ(ReadFileText(file), "{\n  \"editorHeight\": 900,\n  \"editorWidth\": 1296\n}\n");
  EXPECT_FALSE(Rig(h).EditorWindowState().Watching());

  // The next instance opens at it.
  FakeEditorParent next;
  PluginHarness h2 = MakeRigHarness(&next);
  EXPECT_EQ(Rig(h2).EditorWidth(), 1296);
  EXPECT_EQ(Rig(h2).EditorHeight(), 900);
}

TEST(EditorSize, AnEmptyClientAreaIsIgnored) {
  FakeEditorParent parent;
  PluginHarness h = MakeRigHarness(&parent);
  h.OpenEditor();
  parent.SetClient(0, 0);
  const std::size_t mark = LogMark();
  Rig(h).OnParentWindowResize(0, 0);
  EXPECT_FALSE(Rig(h).EditorWindowState().SavePending());
  EXPECT_EQ(Rig(h).EditorWidth(), 1180);
  EXPECT_NE(LogSince(mark).find("OnParentWindowResize: ignoring empty client=0x0"), std::string::npos);
}

TEST(EditorSize, ClampKeepsTheInstrumentsLimits) {
  PluginHarness h = MakeRigHarness();
  struct Case {
    int w, h;
    bool expanded;
    int ew, eh;
    bool unchanged;
  };
  const Case cases[] = {{900, 700, true, 910, 1000, false},
                        {1000, 1000, true, 1000, 1000, true},
                        {1000, 700, false, 1000, 700, true},
                        {200000, 640, false, 100000, 650, false}};
  for (const Case& c : cases) {
    Rig(h).SetBankStateText(c.expanded ? R"({"expandedTones":true})" : "");
    int w = c.w, ht = c.h;
    EXPECT_EQ(Rig(h).ClampEditorSize(w, ht), c.unchanged) << c.w << "x" << c.h;
    EXPECT_EQ(std::make_pair(w, ht), std::make_pair(c.ew, c.eh));
  }
}

}  // namespace
}  // namespace mv7::test
