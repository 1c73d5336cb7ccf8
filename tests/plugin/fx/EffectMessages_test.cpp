// The effect program's answers to the page: its variant in the initial state (no library), and
// a resize request that always asks for the one size, with no watch of the window.
#include <gtest/gtest.h>

#include <string>

#include "plugin/EditorRig.h"
#include "plugin/Morva7Fixture.h"
#include "presets/PresetActions.h"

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

// The effect declares no MIDI output: with the link's port closed the current patch reaches
// nothing, and the page is told so rather than "ok".
TEST(EffectMessages, DumpingTheCurrentPatchWithoutAnOutputIsAnError) {
  PluginHarness h = MakeMorvaHarness();
  h.Reset(48000.0, 64);
  h.OpenEditor();
  h.TakeScripts();
  h.Plugin<plugin::Morva7>().HandlePresetAction(R"({"operation":"dumpCurrentToMidi"})");
  std::vector<std::string> results;
  for (const PageMessage& m : MessagesIn(h.TakeScripts()))
    if (m.msgTag == presets::kPresetActionResultTag) results.push_back(m.Text());
  EXPECT_EQ(results, std::vector<std::string>{R"({"message":"No MIDI output reached the MKS-80","operation":)"
                                              R"("dumpCurrentToMidi","status":"error","sysexMessages":0})"});
  h.RenderBlocks(1);
  EXPECT_TRUE(h.TakeSysExToHost().empty());
}

}  // namespace
}  // namespace mv7::test
