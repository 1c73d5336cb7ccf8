#include "plugin/framework/WebViewEditorDelegate.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "editor/PageMessage.h"
#include "support/Base64.h"
#include "support/Logger.h"

namespace iplug {
namespace {

constexpr int kMaxLogLines = 100;

// "%f" in the C locale: fixed notation, six decimals.
void AppendFixed6(std::string& out, double value) {
  char buf[400];
  const auto result = std::to_chars(buf, buf + sizeof(buf), value, std::chars_format::fixed, 6);
  out.append(buf, result.ptr);
}

std::string Base64Of(int dataSize, const void* data) {
  if (dataSize <= 0 || !data) return {};
  return Base64Encode(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(dataSize));
}

}  // namespace

WebViewEditorDelegate::WebViewEditorDelegate(int nParams, mv7::platform::WebViewFactory* webViews)
    : IEditorDelegate(nParams), IWebView(webViews, true) {}

WebViewEditorDelegate::~WebViewEditorDelegate() {
  CloseView();
  mViewReadyCallback = nullptr;
}

WindowHandle WebViewEditorDelegate::OpenWindow(WindowHandle parent) {
  mParentWindow = CreateView(parent);
  return mParentWindow;
}

void WebViewEditorDelegate::CloseEditorWindow() { CloseView(); }

void WebViewEditorDelegate::OnParentWindowResize(int width, int height) {
  SetViewBounds(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 1.0f);
  RequestEditorResize(width, height, false);
}

void WebViewEditorDelegate::SendScript(const std::string& script) {
  if (static_cast<int>(script.size()) > mMaxJSStringLength && ++mOversizedScripts <= kMaxLogLines) {
    Logger::Instance().Log("WebViewEditorDelegate: sent a script of %zu bytes, over the limit of %d",
                           script.size(), mMaxJSStringLength);
  }
  RunScript(script);
}

void WebViewEditorDelegate::OnMessageFromPage(const std::string& json) {
  std::string reason;
  const auto message = mv7::editor::ParsePageMessage(json, NParams(), reason);
  if (!message) {
    if (++mIgnoredMessages <= kMaxLogLines) {
      Logger::Instance().Log("WebViewEditorDelegate: ignored a page message: %s", reason.c_str());
    }
    return;
  }
  const mv7::editor::PageMessage& m = *message;
  using Kind = mv7::editor::PageMessageKind;
  switch (m.kind) {
    case Kind::kSetParam:
      SetParamFromUI(m.paramIdx, m.value);
      return;
    case Kind::kBeginEdit:
      BeginParamChangeFromUI(m.paramIdx);
      return;
    case Kind::kEndEdit:
      EndParamChangeFromUI(m.paramIdx);
      return;
    case Kind::kArbitrary:
      SendMessageFromUI(m.msgTag, m.ctrlTag, static_cast<int>(m.data.size()),
                        m.data.empty() ? nullptr : m.data.data());
      return;
    case Kind::kMidi: {
      MidiMsg midi;
      midi.offset = 0;
      midi.status = m.status;
      midi.data1 = m.data1;
      midi.data2 = m.data2;
      SendMidiFromUI(midi);
      return;
    }
    case Kind::kKey: {
      const KeyPress key = MakeKeyPress(m.keyCode, m.utf8, m.shift, m.control, m.alt);
      if (m.isUp) {
        HandleKeyUp(key);
      } else {
        HandleKeyDown(key);
      }
      return;
    }
  }
}

void WebViewEditorDelegate::SendControlValueToUI(int ctrlTag, double value) {
  std::string s = "SCVFD(" + std::to_string(ctrlTag) + ", ";
  AppendFixed6(s, value);
  s += ")";
  SendScript(s);
}

void WebViewEditorDelegate::SendControlMsgToUI(int ctrlTag, int msgTag, int dataSize, const void* data) {
  const std::string payload = Base64Of(dataSize, data);
  SendScript("SCMFD(" + std::to_string(ctrlTag) + ", " + std::to_string(msgTag) + ", " +
             std::to_string(dataSize > 0 && data ? dataSize : 0) + ", '" + payload + "')");
}

void WebViewEditorDelegate::SendArbitraryMsgToUI(int msgTag, int dataSize, const void* data) {
  SendScript(ArbitraryMsgScript(msgTag, dataSize, data));
}

std::string WebViewEditorDelegate::ArbitraryMsgScript(int msgTag, int dataSize, const void* data) {
  const std::size_t size = dataSize > 0 && data ? static_cast<std::size_t>(dataSize) : 0;
  const std::size_t encoded = (size + 2) / 3 * 4;
  const std::size_t announced = encoded == 0 ? 0 : encoded + 1;
  const std::string head = "SAMFD(" + std::to_string(msgTag) + ", " + std::to_string(announced) + ", '";
  // One buffer of the final size: a message of tens of kilobytes is copied once, not per part.
  std::string script;
  script.reserve(head.size() + encoded + 2);
  script += head;
  if (size > 0) Base64Append(script, static_cast<const std::uint8_t*>(data), size);
  script += "')";
  return script;
}

std::string WebViewEditorDelegate::JsonMsgScript(int msgTag, const nlohmann::json& value) {
  // Replace invalid UTF-8 instead of throwing: a message must never end the program.
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return ArbitraryMsgScript(msgTag, static_cast<int>(text.size()), text.data());
}

void WebViewEditorDelegate::SendMidiMsgToUI(const MidiMsg& msg) {
  SendScript("SMMFD(" + std::to_string(msg.status) + ", " + std::to_string(msg.data1) + ", " +
             std::to_string(msg.data2) + ")");
}

void WebViewEditorDelegate::SendParamValueToUI(int paramIdx, double value, bool isNormalized) {
  const IParam* param = ParamAt(paramIdx);
  if (!param) return;
  const double normalized = isNormalized ? value : param->NormalizeValue(value);
  std::string s = "SPVFD(" + std::to_string(paramIdx) + ", ";
  AppendFixed6(s, normalized);
  s += ")";
  SendScript(s);
}

void WebViewEditorDelegate::SendJsonToUI(int msgTag, const nlohmann::json& value) {
  SendScript(JsonMsgScript(msgTag, value));
}

void WebViewEditorDelegate::OnViewReady() {
  const char* page = std::getenv("MV7_EDITOR_PAGE");
  if (page && *page) {
    Logger::Instance().Log("WebViewEditorDelegate: showing %s (MV7_EDITOR_PAGE)", page);
    LoadFile(page);
    return;
  }
  if (mViewReadyCallback) mViewReadyCallback();
}

void WebViewEditorDelegate::OnWebContentLoaded() {
  if (mSchemaScript.empty()) {
    // The descriptions are JSON text already: joined as they are, with no tree made and dumped.
    std::string text = R"({"id":"params","params":[)";
    bool first = true;
    for (int i = 0; i < NParams(); ++i) {
      std::string description;
      ParamAt(i)->AppendJsonDescription(description, i);
      // A description that does not parse (a name with a quote in it) is left out rather than
      // breaking the whole schema.
      if (!nlohmann::json::accept(description)) continue;
      if (!first) text += ',';
      first = false;
      text += description;
    }
    text += "]}";
    mSchemaScript = ArbitraryMsgScript(-1, static_cast<int>(text.size()), text.data());
  }
  SendScript(mSchemaScript);
  OnEditorOpened();
}

}  // namespace iplug
