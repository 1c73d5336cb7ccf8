// AppEditorParent: the standalone program's main window as the editor's parent window
// (iplug::EditorParent). The window works in the toolkit's logical pixels and scales itself to
// the monitor, so device-pixel sizes are its logical sizes times its scale factor, and the
// editor-area limits stand for the minimum a window procedure would enforce elsewhere.
// User-interface thread. Tests: tests/app/AppEditorParent_test.cpp.
#pragma once

#include "platform/AppWindow.h"
#include "plugin/framework/EditorParent.h"

namespace mv7::app {

class AppEditorParent final : public iplug::EditorParent {
 public:
  void SetWindow(platform::AppWindow* window) { mWindow = window; }
  platform::AppWindow* Window() const { return mWindow; }

  bool ClientSize(int& width, int& height) const override;
  float DpiScale() const override;
  void ResizeClient(int width, int height) override;
  void SetLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) override;
  bool SizeIsUsers() const override { return !mWindow || mWindow->SizeIsUsers(); }

 private:
  platform::AppWindow* mWindow = nullptr;
};

}  // namespace mv7::app
