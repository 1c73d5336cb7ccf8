// The effect program's answers to the page: its variant in the initial state (no library), and
// a resize request that always asks for the one size, with no watch of the window.
#include <gtest/gtest.h>

#include <string>

#include "plugin/EditorRig.h"

namespace mv7::test {
namespace {

TEST(EffectMessages, InitialStateNamesTheEffectAndResizeAsksForItsOneSize) {
  FakeEditorParent parent;
  parent.SetClient(900, 200);
  PluginHarness h = MakeRigHarness(&parent);
  h.OpenEditor();
  ASSERT_TRUE(Send(h, 222, ""));
  const auto messages = MessagesIn(h.TakeScripts());
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[1].msgTag, 211);
  EXPECT_EQ(messages[1].Text(), "fx");
  EXPECT_EQ(messages[2].msgTag, 207);
  EXPECT_EQ(messages[2].data.size(), 4536u);

  EXPECT_TRUE(Send(h, 100, std::string("\x00\x04\0\0\x00\x03\0\0", 8)));  // 1024 x 768
  EXPECT_TRUE(parent.mResizes.empty()) << "already 900 x 200";
  EXPECT_FALSE(Send(h, 100, std::string(4, '\0')));
  EXPECT_FALSE(Rig(h).EditorWindowState().Watching());
  EXPECT_TRUE(Send(h, 200, R"({"expandedTones":true})"));
  EXPECT_EQ(parent.mMinHeight, 200);
  EXPECT_FALSE(std::filesystem::exists(editor::WindowState::FilePath()));
}

}  // namespace
}  // namespace mv7::test
