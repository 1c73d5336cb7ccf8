// iplug::EditorParent: what the plug-in needs of the window its editor lives in, handed to it by
// its framework class (the standalone program's over its main window; none where the host
// sizes the editor itself). Sizes of the client area are device pixels; limits are logical.
// User-interface thread only. Tests: tests/plugin/EditorSize_test.cpp (over a fake),
// tests/app/AppEditorParent_test.cpp (the standalone's adapter).
#pragma once

namespace iplug {

class EditorParent {
 public:
  virtual ~EditorParent() = default;
  // The client area in device pixels; false when it cannot be read.
  virtual bool ClientSize(int& width, int& height) const = 0;
  // Device pixels per logical pixel (1 when unknown).
  virtual float DpiScale() const = 0;
  // Resizes the window, without moving or activating it, so its client area is width x height
  // device pixels.
  virtual void ResizeClient(int width, int height) = 0;
  // The smallest and largest client area the user may drag the window to, logical pixels.
  virtual void SetLimits(int minWidth, int minHeight, int maxWidth, int maxHeight) = 0;
  // Whether the client area's present size is one the user chose (not one the screen imposed):
  // only such a size is remembered for the next opening.
  virtual bool SizeIsUsers() const { return true; }
};

}  // namespace iplug
