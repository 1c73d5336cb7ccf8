// iplug::IEditorDelegate: the editor side of the plug-in object. It owns the parameter objects
// (created in index order, deleted last index first) and the editor's size and limits, and it
// declares the operations through which the editor and the framework talk about parameters,
// MIDI and messages. The defaults here talk to nobody; the web-view delegate sends to the page
// and the API base reaches the host and the audio thread.
// Everything here runs on the user-interface thread unless a comment says otherwise.
// Tests: tests/plugin/framework/EditorDelegate_test.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "params/IParam.h"
#include "platform/WebView.h"
#include "plugin/framework/ByteChunk.h"
#include "plugin/framework/MidiMsg.h"
#include "plugin/framework/ParamChangeSource.h"

namespace iplug {

using WindowHandle = mv7::platform::WindowHandle;

// One key event from the page.
struct KeyPress {
  int keyCode = 0;
  char utf8[5] = {};  // at most 4 bytes and a terminating zero
  bool shift = false;
  bool control = false;
  bool alt = false;
};

// The key record of a page key event: the codes 8, 9, 13, 16-20, 27, 32-40, 45, 46, 48-57,
// 65-90 and 112-123 keep their value, the keypad digits 96-105 become 48-57, every other code
// is 0; the key text is kept up to 4 bytes, cut before a character that would not fit whole.
// Any thread (pure).
KeyPress MakeKeyPress(int keyCode, const std::string& utf8, bool shift, bool control, bool alt);

class IEditorDelegate {
 public:
  explicit IEditorDelegate(int nParams);
  // Deletes the parameters, last index first.
  virtual ~IEditorDelegate();
  IEditorDelegate(const IEditorDelegate&) = delete;
  IEditorDelegate& operator=(const IEditorDelegate&) = delete;

  // --- Parameters (any thread; the list never changes after construction) ---
  int NParams() const { return mNumParams; }
  // The parameter of `index`, or null outside 0..NParams()-1.
  IParam* ParamAt(int index) { return index >= 0 && index < mNumParams ? &mParams[index] : nullptr; }
  const IParam* ParamAt(int index) const {
    return index >= 0 && index < mNumParams ? &mParams[index] : nullptr;
  }
  std::span<IParam> Params() { return {mParams.get(), static_cast<std::size_t>(mNumParams)}; }
  std::span<const IParam> Params() const { return {mParams.get(), static_cast<std::size_t>(mNumParams)}; }

  // --- Editor size, logical pixels ---
  int EditorWidth() const { return mEditorWidth; }
  int EditorHeight() const { return mEditorHeight; }
  void SetEditorSize(int width, int height) {
    mEditorWidth = width;
    mEditorHeight = height;
  }
  int MinWidth() const { return mMinWidth; }
  int MaxWidth() const { return mMaxWidth; }
  int MinHeight() const { return mMinHeight; }
  int MaxHeight() const { return mMaxHeight; }
  void SetSizeLimits(int minWidth, int maxWidth, int minHeight, int maxHeight) {
    mMinWidth = minWidth;
    mMaxWidth = maxWidth;
    mMinHeight = minHeight;
    mMaxHeight = maxHeight;
  }

  // --- The editor's operations, in slot order ---
  // Base: OnEditorOpened, returns null.
  virtual WindowHandle OpenWindow(WindowHandle parent);
  // Base: OnEditorClosed.
  virtual void CloseEditorWindow();
  virtual void OnParentWindowResize(int width, int height) {}
  // Base: SendAllParamValuesToUI.
  virtual void OnEditorOpened();
  virtual void OnEditorClosed() {}
  // The thread that made the change.
  virtual void OnParamChange(int paramIdx) {}
  // Base: OnParamChange(paramIdx). A change carries no sample position: a framework that
  // applies changes inside a block cuts the block at the change (IPlugVST3::process).
  virtual void OnParamChange(int paramIdx, ParamChangeSource source);
  virtual void OnParamChangedFromUI(int paramIdx, ParamChangeSource source) {}
  // Base: OnParamChange(i, source) then OnParamChangedFromUI(i, source) for every i in order.
  virtual void OnParamsReset(ParamChangeSource source);
  virtual void OnMidiMsgForEditor(const MidiMsg& msg) {}
  virtual void OnSysexMsgForEditor(const SysExMsg& msg) {}
  // An application message from the page or the framework; true when handled.
  virtual bool OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) { return false; }
  // Base: SendAllParamValuesToUI.
  virtual void OnStateRestored();
  virtual bool HandleKeyDown(const KeyPress& key) { return false; }
  virtual bool HandleKeyUp(const KeyPress& key) { return false; }
  virtual void SendControlValueToUI(int ctrlTag, double value) {}
  // Base: OnMessage(msgTag, ctrlTag, ...).
  virtual void SendControlMsgToUI(int ctrlTag, int msgTag, int dataSize, const void* data);
  // Base: OnMessage(msgTag, -1, ...).
  virtual void SendArbitraryMsgToUI(int msgTag, int dataSize, const void* data);
  // Base: OnMidiMsgForEditor.
  virtual void SendMidiMsgToUI(const MidiMsg& msg);
  // Base: OnSysexMsgForEditor. SysEx never reaches the page.
  virtual void SendSysexMsgToUI(const SysExMsg& msg);
  // Base: OnParamChangedFromUI(paramIdx, EditorDelegate).
  virtual void SendParamValueToUI(int paramIdx, double value, bool isNormalized);
  virtual void ReportAllParamsToHost() {}
  virtual void BeginParamChangeFromUI(int paramIdx) = 0;
  // Base: stores the value through the parameter's shape, then OnParamChangedFromUI(UI);
  // neither the host nor OnParamChange hears of it.
  virtual void SetParamFromUI(int paramIdx, double normalizedValue);
  virtual void EndParamChangeFromUI(int paramIdx) = 0;
  virtual bool RequestEditorResize(int width, int height, bool needsHostResize) { return false; }
  virtual void SendMidiFromUI(const MidiMsg& msg) {}
  virtual bool SendSysExFromUI(const SysExMsg& msg) { return false; }
  virtual void SendMessageFromUI(int msgTag, int ctrlTag, int dataSize, const void* data) {}
  virtual void QueueMidiFromUI(const MidiMsg& msg) {}
  virtual bool QueueSysExFromUI(const SysExMsg& msg) { return false; }
  // True when the size lies within the limits; else clamps it into them and returns false.
  virtual bool ClampEditorSize(int& width, int& height);
  virtual bool SaveEditorState(ByteChunk& chunk) const { return true; }
  virtual int LoadEditorState(const ByteChunk& chunk, int startPos) { return startPos; }
  virtual void SetEditorScale(float scale) {}

  // SendParamValueToUI(i, normalised value of i, true) for every parameter in order.
  void SendAllParamValuesToUI();

 protected:
  int mEditorWidth = 0;
  int mEditorHeight = 0;
  int mMinWidth = 10;
  int mMaxWidth = 100000;
  int mMinHeight = 10;
  int mMaxHeight = 100000;

 private:
  int mNumParams;
  std::unique_ptr<IParam[]> mParams;  // contiguous, so declarations can take them as one span
};

}  // namespace iplug
