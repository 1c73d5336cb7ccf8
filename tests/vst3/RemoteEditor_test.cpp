// The editor's services in a host, against a scripted editor program (a shell on descriptor 3):
// answers that come later through the link reach the plug-in's callbacks, and a program that
// goes answers what still waits.
#include "vst3/RemoteEditor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <utility>

namespace mv7::vst3 {
namespace {

struct RemoteEditorTest : ::testing::Test {
  void Start(const std::string& script) {
    std::string reason;
    ASSERT_TRUE(process.Start("/bin/sh", {"-c", script}, reason)) << reason;
    remote.Connect(process, 1.0f);
  }
  // Serves the link, as the view's pump does, until `done` holds (false after `limitMs`).
  template <typename Done>
  bool PumpUntil(Done done, int limitMs = 20000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= end) return false;
      process.Receive([this](const LinkMessage& m) { remote.Handle(m); });
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }
  void TearDown() override {
    remote.Disconnect();
    process.Stop();
  }

  EditorProcess process;
  RemoteEditor remote;
};

TEST_F(RemoteEditorTest, AnOpenThatFailsInTheProgramReachesThePlugin) {
  // Nothing opens anything here: every open is answered "not opened".
  Start("while read -r verb id rest <&3; do [ \"$verb\" = open-uri ] && echo \"uri-opened $id 0\" >&3; done");
  std::optional<bool> manual, link;
  remote.OpenUriThen("file:///usr/share/doc/Morva-7/Morva-7-Manual-en.pdf", [&](bool ok) { manual = ok; });
  remote.OpenUriThen("https://example.org/", [&](bool ok) { link = ok; });
  EXPECT_FALSE(manual) << "answered before the program did";
  ASSERT_TRUE(PumpUntil([&] { return manual && link; }));
  EXPECT_FALSE(*manual);
  EXPECT_FALSE(*link);
}

TEST_F(RemoteEditorTest, AnOpenStillWaitingWhenTheProgramGoesIsAnsweredNotOpened) {
  Start("exec cat <&3 >/dev/null");
  std::optional<bool> opened;
  remote.OpenUriThen("https://example.org/", [&](bool ok) { opened = ok; });
  EXPECT_FALSE(opened);
  remote.Disconnect();
  ASSERT_TRUE(opened);
  EXPECT_FALSE(*opened);
  std::optional<bool> later;
  remote.OpenUriThen("https://example.org/", [&](bool ok) { later = ok; });
  ASSERT_TRUE(later) << "no program: answered at once";
  EXPECT_FALSE(*later);
}

TEST_F(RemoteEditorTest, AChooserIsAskedWithoutWaitingAndAnsweredThroughTheLink) {
  // The user takes their time: the program answers the first chooser only when asked a second.
  Start(
      "n=0; while read -r verb id rest <&3; do if [ \"$verb\" = file-dialog ]; then n=$((n+1)); "
      "if [ $n = 2 ]; then echo \"file-chosen 1 1 /home/user/Map%20one.mvm\" >&3; "
      "echo \"file-chosen $id 0 \" >&3; fi; fi; done");
  platform::FileDialogRequest request;
  request.title = "Save";
  std::optional<std::pair<bool, std::filesystem::path>> first, second;
  remote.ChooseFile(request,
                    [&](bool chosen, const std::filesystem::path& path) { first.emplace(chosen, path); });
  // Back with no answer: a call that waited for one would have had none, or a cancel on giving up.
  EXPECT_FALSE(first) << "waited for the user";
  remote.ChooseFile(request,
                    [&](bool chosen, const std::filesystem::path& path) { second.emplace(chosen, path); });
  ASSERT_TRUE(PumpUntil([&] { return first && second; }));
  EXPECT_TRUE(first->first);
  EXPECT_EQ(first->second, "/home/user/Map one.mvm");
  EXPECT_FALSE(second->first);
  std::filesystem::path unused;
  EXPECT_FALSE(remote.ShowFileDialog(request, unused)) << "the waiting form is refused";
  // One still open when the program goes is answered "cancelled".
  std::optional<bool> third;
  remote.ChooseFile(request, [&](bool chosen, const std::filesystem::path&) { third = chosen; });
  remote.Disconnect();
  ASSERT_TRUE(third);
  EXPECT_FALSE(*third);
}

}  // namespace
}  // namespace mv7::vst3
