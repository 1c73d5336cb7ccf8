// The plug-in object with the editor's neighbours played by the test: the parent window the
// standalone program would give it (physical client size, scale, resizes and limits), a host
// that follows resize requests, the desktop (links, clipboard, keys) and the log it writes.
// Clocks: the window state runs on the harness's manual UI loop.
#pragma once

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/fakes/DesktopFake.h"
#include "plugin/Morva7.h"
#include "plugin/framework/EditorParent.h"
#include "plugin/harness/PluginHarness.h"
#include "support/Logger.h"

namespace mv7::test {

class FakeEditorParent final : public iplug::EditorParent {
 public:
  bool ClientSize(int& width, int& height) const override {
    width = mWidth;
    height = mHeight;
    return mReadable;
  }
  float DpiScale() const override { return mScale; }
  void ResizeClient(int width, int height) override {
    mResizes.emplace_back(width, height);
    mWidth = width;
    mHeight = height;
  }
  void SetLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override {
    mMinWidth = minWidth;
    mMinHeight = minHeight;
    ++mLimitCalls;
  }

  // The user drags the window (device pixels).
  void SetClient(int width, int height) {
    mWidth = width;
    mHeight = height;
  }
  float mScale = 1.0f;
  bool mReadable = true;
  int mWidth = 1180, mHeight = 760;
  int mMinWidth = 0, mMinHeight = 0, mLimitCalls = 0;
  std::vector<std::pair<int, int>> mResizes;
};

// Morva7 in a framework class of the test's: the parent window, when set, is the fake above;
// host resizes are recorded and followed.
class RigMorva7 final : public plugin::Morva7 {
 public:
  using Morva7::Morva7;
  iplug::EditorParent* EditorParentWindow() override { return parent; }
  bool EditorResize(int width, int height) override {
    hostResizes.emplace_back(width, height);
    if (width == EditorWidth() && height == EditorHeight()) return false;
    SetEditorSize(width, height);
    return true;
  }
  iplug::EditorParent* parent = nullptr;
  std::vector<std::pair<int, int>> hostResizes;
};

inline PluginHarness MakeRigHarness(FakeEditorParent* parent = nullptr) {
  return PluginHarness([parent](const iplug::InstanceInfo& info) {
    auto p = std::make_unique<RigMorva7>(info);
    p->parent = parent;
    return p;
  });
}

inline RigMorva7& Rig(PluginHarness& h) { return h.Plugin<RigMorva7>(); }

// Sends an application message as the page does.
inline bool Send(PluginHarness& h, int tag, const std::string& payload) {
  return Rig(h).OnMessage(tag, -1, static_cast<int>(payload.size()),
                          payload.empty() ? nullptr : payload.data());
}

inline std::string ReadFileText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The log written so far; LogMark/LogSince read only what came after a mark.
inline std::string LogText() {
  return ReadFileText(std::filesystem::path(Logger::TempFolder()) / "morva7.log");
}
inline std::size_t LogMark() { return LogText().size(); }
inline std::string LogSince(std::size_t mark) {
  const std::string log = LogText();
  return mark < log.size() ? log.substr(mark) : std::string();
}
inline int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto pos = text.find(what); pos != std::string::npos; pos = text.find(what, pos + 1)) ++n;
  return n;
}

}  // namespace mv7::test
