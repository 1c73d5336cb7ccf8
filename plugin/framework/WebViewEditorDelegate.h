// iplug::WebViewEditorDelegate: the editor delegate whose editor is a web page. Values, control
// values and MIDI for the page become short script calls (SPVFD, SCVFD, SAMFD, SCMFD, SMMFD)
// that the page installs on its window object; they are run without waiting for the page and
// are lost while no view is ready. Numbers in scripts never depend on the user's locale.
// The page's own messages are read by editor/PageMessage.h and acted on here; a refused one
// changes nothing and is logged with its reason (at most 100 lines per object).
// Large messages (the parameter schema, a patch listing) cost a host's GUI thread tens of
// milliseconds in copies of their text: the schema's script is made once per object (the
// parameters' descriptions never change), and a message's script can be made on any thread
// (ArbitraryMsgScript, JsonMsgScript) and only run on the user-interface thread.
// User-interface thread only, but for the two static script makers. Tests:
// tests/plugin/framework/WebViewEditorDelegate_test.cpp, tests/plugin/framework/PageMessages_test.cpp.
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
  // The scripts those two run, made in one pass; any thread.
  static std::string ArbitraryMsgScript(int msgTag, int dataSize, const void* data);
  static std::string JsonMsgScript(int msgTag, const nlohmann::json& value);

  // One page message: SPVFUI -> SetParamFromUI, BPCFUI/EPCFUI -> Begin/EndParamChangeFromUI,
  // SAMFUI -> SendMessageFromUI, SMMFUI -> SendMidiFromUI, SKPFUI -> MakeKeyPress and
  // HandleKeyUp/HandleKeyDown. A refused message does nothing but one log line.
  void OnMessageFromPage(const std::string& json) override;

  // The view is ready: runs the view-ready callback when one is set. A developer (or a test) can
  // show a page of their own instead: MV7_EDITOR_PAGE names an HTML file, loaded in place of
  // the callback.
  void OnViewReady() override;
  // The page loaded: sends the parameter schema (tag -1), then OnEditorOpened.
  void OnWebContentLoaded() override;

  int MaxJSStringLength() const { return mMaxJSStringLength; }
  void SetMaxJSStringLength(int bytes) { mMaxJSStringLength = bytes; }
  void SetViewReadyCallback(std::function<void()> callback) { mViewReadyCallback = std::move(callback); }
  WindowHandle ParentWindow() const { return mParentWindow; }
  // Scripts longer than MaxJSStringLength (sent whole all the same).
  int OversizedScripts() const { return mOversizedScripts; }
  // Page messages refused since construction.
  int IgnoredPageMessages() const { return mIgnoredMessages; }

 protected:
  // Runs `script`. One longer than MaxJSStringLength is still sent whole (a cut script could not
  // run at all) and logged, at most 100 times per object: the limit marks a message grown
  // beyond what the page is expected to take.
  void SendScript(const std::string& script);

 private:
  std::string mSchemaScript;  // the parameter schema's message, made at the first page load
  int mMaxJSStringLength = kDefaultMaxJSStringLength;
  std::function<void()> mViewReadyCallback;
  WindowHandle mParentWindow = nullptr;
  int mOversizedScripts = 0;
  int mIgnoredMessages = 0;
};

}  // namespace iplug
