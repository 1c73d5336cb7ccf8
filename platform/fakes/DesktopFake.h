// DesktopFake: the Desktop for tests. Records every address it is asked to open and answers as
// told (true unless SetAnswer(false)); keeps an in-memory clipboard (text, or a picture, which
// holds no text) whose reads are answered when the test says so; records posted keys.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.h"

namespace mv7::platform {

class DesktopFake final : public Desktop {
 public:
  struct PostedKey {
    WindowHandle window = nullptr;
    ForwardedKey key;
  };

  bool OpenUri(const std::string& uri) override {
    mOpened.push_back(uri);
    return mAnswer;
  }
  bool SetClipboardText(const std::string& text) override {
    mClipboard = text;
    return true;
  }
  void ReadClipboardText(ClipboardTextReady done) override { mReads.push_back(std::move(done)); }
  bool PostKey(WindowHandle editorParent, const ForwardedKey& key) override {
    if (!editorParent) return false;
    mKeys.push_back({editorParent, key});
    return true;
  }

  void SetAnswer(bool answer) { mAnswer = answer; }
  const std::vector<std::string>& Opened() const { return mOpened; }
  // The clipboard's text; nothing while it holds no text (a picture, or nothing at all).
  const std::optional<std::string>& Clipboard() const { return mClipboard; }
  void SetClipboard(std::optional<std::string> text) { mClipboard = std::move(text); }
  // Answers every read waiting, in order, from the clipboard as it is now.
  void AnswerClipboardReads() {
    auto reads = std::move(mReads);
    mReads.clear();
    for (auto& done : reads) done(mClipboard.has_value(), mClipboard.value_or(std::string()));
  }
  int WaitingClipboardReads() const { return static_cast<int>(mReads.size()); }
  const std::vector<PostedKey>& Keys() const { return mKeys; }

 private:
  std::vector<std::string> mOpened;
  bool mAnswer = true;
  std::optional<std::string> mClipboard;
  std::vector<ClipboardTextReady> mReads;
  std::vector<PostedKey> mKeys;
};

}  // namespace mv7::platform
