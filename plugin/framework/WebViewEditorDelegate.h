// iplug::WebViewEditorDelegate: the editor delegate whose editor is a web page. Values, control
// values and MIDI for the page become short script calls (SPVFD, SCVFD, SAMFD, SCMFD, SMMFD)
// that the page installs on its window object; they are run without waiting for the page and
// are lost while no view is ready. Numbers in scripts never depend on the user's locale.
// User-interface thread only. Tests: tests/plugin/framework/WebViewEditorDelegate_test.cpp.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "plugin/framework/IEditorDelegate.h"
#include "plugin/framework/IWebView.h"

namespace iplug {

class WebViewEditorDelegate : public IEditorDelegate, public IWebView {
 public:
  static constexpr int kDefaultMaxJSStringLength = 8192;

  WebViewEditorDelegate(int nParams, mv7::platform::WebViewFactory* webViews);
  // Closes the view and drops the view-ready callback before the parameters go.
  ~WebViewEditorDelegate() override;

  // Creates the view in `parent`; returns the parent.
  WindowHandle OpenWindow(WindowHandle parent) override;
  void CloseEditorWindow() override;
  // Places the view over the whole parent and takes the size as the editor's.
  void OnParentWindowResize(int width, int height) override;
  bool HandleKeyUp(const KeyPress& key) override { return true; }

  // "SCVFD(%i, %f)".
  void SendControlValueToUI(int ctrlTag, double value) override;
  // "SCMFD(%i, %i, %i, '%s')": tag, message tag, size in bytes, base64 payload.
  void SendControlMsgToUI(int ctrlTag, int msgTag, int dataSize, const void* data) override;
  // "SAMFD(%i, %i, '%s')": tag, length of the base64 text + 1 (0 for no payload), payload.
  void SendArbitraryMsgToUI(int msgTag, int dataSize, const void* data) override;
  // "SMMFD(%i, %i, %i)".
  void SendMidiMsgToUI(const MidiMsg& msg) override;
  // "SPVFD(%i, %f)" with the normalised value (a real value is normalised first).
  void SendParamValueToUI(int paramIdx, double value, bool isNormalized) override;

  // Dumps `value` compactly (UTF-8, not escaped) and sends it with SendArbitraryMsgToUI.
  void SendJsonToUI(int msgTag, const nlohmann::json& value);

  // The view is ready: runs the view-ready callback when one is set.
  void OnViewReady() override;
  // The page loaded: sends the parameter schema (tag -1), then OnEditorOpened.
  void OnWebContentLoaded() override;

  int MaxJSStringLength() const { return mMaxJSStringLength; }
  void SetMaxJSStringLength(int bytes) { mMaxJSStringLength = bytes; }
  void SetViewReadyCallback(std::function<void()> callback) { mViewReadyCallback = std::move(callback); }
  WindowHandle ParentWindow() const { return mParentWindow; }
  // Scripts dropped because they were longer than MaxJSStringLength.
  int OversizedScripts() const { return mOversizedScripts; }

 protected:
  // Runs `script` unless it is longer than MaxJSStringLength: a cut script could not run, so
  // it is dropped whole (and logged, at most 100 times per object).
  void SendScript(const std::string& script);

 private:
  int mMaxJSStringLength = kDefaultMaxJSStringLength;
  std::function<void()> mViewReadyCallback;
  WindowHandle mParentWindow = nullptr;
  int mOversizedScripts = 0;
};

}  // namespace iplug
