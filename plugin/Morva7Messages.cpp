// The page's application messages (tags 100-223) and the initial state sent when the page has
// loaded or asks for it. Work that belongs to other parts of the object (presets, the link's
// ports, the controller map) is only dispatched from here.
#include <dlfcn.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/AppMessageTags.h"
#include "editor/KeyForward.h"
#include "params/ParamId.h"
#include "plugin/Morva7.h"
#include "presets/OperationResult.h"
#include "support/FileIo.h"
#include "support/Folders.h"
#include "support/JsonUtil.h"
#include "support/Logger.h"

namespace mv7::plugin {
namespace {

using namespace editor;

constexpr int kMaxEditorSize = 100000;
constexpr const char* kViewportProbe =
    "JSON.stringify({iw: window.innerWidth,ih: window.innerHeight,dpr: window.devicePixelRatio,"
    "docW: document.documentElement.scrollWidth,docH: document.documentElement.scrollHeight,"
    "bodyW: document.body ? document.body.scrollWidth : -1,bodyH: document.body ? "
    "document.body.scrollHeight : -1,rootKids: (function(r){return r ? r.childNodes.length : "
    "-1})(document.getElementById('root')),err: window.__mv7FirstError || null,ua: navigator.userAgent})";

std::int32_t ReadLe32(const std::uint8_t* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) |
                                   (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24));
}

void AppendLe(std::vector<std::uint8_t>& out, const void* value, std::size_t size) {
  // Little-endian machines only (x86-64), as the page's reader expects.
  const auto* p = static_cast<const std::uint8_t*>(value);
  out.insert(out.end(), p, p + size);
}

// A file path as a file:// address, every byte outside the unreserved set percent-encoded.
std::string FileUri(const std::filesystem::path& path) {
  static const char* kHex = "0123456789ABCDEF";
  std::string uri = "file://";
  for (unsigned char c : PathToUtf8(path)) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  return uri;
}

// The folder of the program or plug-in module this code is linked into.
std::filesystem::path OwnBinaryFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&OwnBinaryFolder), &info) == 0 || !info.dli_fname) return {};
  std::error_code ec;
  const auto path = std::filesystem::canonical(info.dli_fname, ec);
  return ec ? std::filesystem::path() : path.parent_path();
}

// Where the manuals are looked for, in order: doc/Morva-7 of each data folder ($XDG_DATA_DIRS,
// absolute entries only; the standard pair when unset: an installed program), the program's own folder (the
// build tree, a program run where it was unpacked), a plug-in bundle's Contents/Resources (the module sits in
// Contents/x86_64-linux), then the documents folder.
std::vector<std::filesystem::path> ManualFolders() {
  std::vector<std::filesystem::path> folders;
  const char* env = std::getenv("XDG_DATA_DIRS");
  const std::string dirs = env && *env ? env : "/usr/local/share:/usr/share";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::filesystem::path dir = PathFromUtf8(dirs.substr(start, end - start));
    if (dir.is_absolute()) folders.push_back(dir / "doc" / std::string(kProductFolder));
    start = end + 1;
  }
  if (const auto own = OwnBinaryFolder(); !own.empty()) {
    folders.push_back(own);
    folders.push_back(own.parent_path() / "Resources");
  }
  folders.push_back(GetDocumentsFolder() / std::string(kProductFolder));
  return folders;
}

}  // namespace

bool Morva7::OnMessage(int msgTag, int ctrlTag, int dataSize, const void* data) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  const bool empty = dataSize < 1 || !bytes;
  const std::string_view text =
      empty ? std::string_view() : std::string_view(static_cast<const char*>(data), dataSize);
  switch (msgTag) {
    case kResizeEditorTag:
      return OnResizeEditorMessage(empty ? 0 : dataSize, bytes);
    case kBankStateTag:
      SetBankStateText(std::string(text));
      // The standalone window enforces the limits itself: give it the new ones.
      if (mNativeParent) mNativeParent->SetLimits(MinWidth(), MinHeight(), MaxWidth(), MaxHeight());
      return true;
    case kPresetActionTag:
      if (empty) {
        SendJsonToUI(kPresetActionResultTag, presets::MakeOperationResult("unknown", presets::kStatusError,
                                                                          "Preset action payload is empty"));
      } else {
        HandlePresetAction(text);
      }
      return true;
    case kUIPrefsTag:
      if (empty) {
        mUIPrefs.Clear();
      } else {
        mUIPrefs.Save(text);
      }
      SetKnobMode(mUIPrefs.ReadKnobMode());
      return true;
    case kOpenUrlTag:
      if (!empty) OpenUrlMessage(text);
      return true;
    case kMidiPortSelectTag:
      if (empty) {
        SendMidiPortList({}, {});
      } else {
        MidiPortSelect(text);
      }
      return true;
    case kMidiPortRefreshTag:
      SendMidiPortList({}, {});
      return true;
    case kForwardKeyEventTag:
      if (!empty) ForwardKeyMessage(text);
      return true;
    case kClipboardWriteTag:
      if (!empty && DesktopService()) DesktopService()->SetClipboardText(std::string(text));
      return true;
    case kClipboardReadRequestTag:
      ReadClipboardForPage();
      return true;
    case kMidiLearnRequestTag:
      if (!empty) HandleMidiLearnRequest(text);
      return true;
    case kOpenManualPdfTag:
      OpenManualPdf(text.size() >= 2 && text.substr(0, 2) == "ja" ? "ja" : "en");
      return true;
    case kFirstFrameTag:
      OnEditorFirstFrame(text);
      return true;
    case kRequestInitTag:
      Logger::Instance().Log("OnMessage[RequestInit]: re-sending initial state to UI");
      SendInitialState();
      return true;
    default:
      return false;
  }
}

bool Morva7::OnResizeEditorMessage(int dataSize, const std::uint8_t* bytes) {
  if (dataSize < 8) {
    Logger::Instance().Log("OnMessage[ResizeEditor]: bad payload (size=%d)", dataSize);
    return false;
  }
  int width = 0;
  int height = 0;
  if constexpr (kInstrumentBuild) {
    width = std::clamp(ReadLe32(bytes), 910, kMaxEditorSize);
    height = std::clamp(ReadLe32(bytes + 4), ExpandedTones() ? 1000 : 650, kMaxEditorSize);
  } else {
    width = 900;  // the effect's editor has one size, whatever the page asks
    height = 200;
  }
  if constexpr (kPluginBuild) {
    ResizeHostedEditor(width, height);
    return true;
  }
  if (mNativeParent) {
    Logger::Instance().Log("OnMessage[ResizeEditor APP]: logical=%dx%d, current=%dx%d", width, height,
                           EditorWidth(), EditorHeight());
    if (width == EditorWidth() && height == EditorHeight()) return true;
    const float s = GetEditorDpiScale();
    SetEditorSize(width, height);
    mNativeParent->ResizeClient(static_cast<int>(width * s + 0.5), static_cast<int>(height * s + 0.5));
  } else {
    Logger::Instance().Log("OnMessage[ResizeEditor]: logical=%dx%d, toHost=%dx%d, current=%dx%d", width,
                           height, width, height, EditorWidth(), EditorHeight());
    if (width == EditorWidth() && height == EditorHeight()) return true;
    RequestEditorResize(width, height, true);
    Logger::Instance().Log("OnMessage[ResizeEditor]: after EditorResize, current=%dx%d", EditorWidth(),
                           EditorHeight());
  }
  if constexpr (kInstrumentBuild) mWindowState.WatchEditorSize([this] { return UsersParentSize(); });
  return true;
}

void Morva7::OpenUrlMessage(std::string_view text) {
  // Only web addresses leave the editor; compared case-sensitively, as the page writes them.
  const bool https = text.substr(0, 8) == "https://";
  const bool http = text.size() > 6 && text.substr(0, 7) == "http://";
  if (!https && !http) {
    Logger::Instance().Log("OnMessage[OpenUrl]: rejected non-http(s) url");
    return;
  }
  if (DesktopService()) DesktopService()->OpenUri(std::string(text));
}

void Morva7::ForwardKeyMessage(std::string_view payload) {
  const auto record = ParseKeyRecord(payload);
  if (!record) return;  // does not parse, or a mistyped member: ignored as a whole
  if (record->type == "keydown") {
    const int host = HostId();
    Logger::Instance().Log("KeyFwd: host=%d mode=%s code=%s", host,
                           host == 21 || host == 34 ? "post" : "send", record->code.c_str());
  }
  const auto key = MakeForwardedKey(*record);
  if (!key || !ParentWindow() || !DesktopService()) return;
  DesktopService()->PostKey(ParentWindow(), *key);
}

void Morva7::ReadClipboardForPage() {
  if (!DesktopService()) {
    SendArbitraryMsgToUI(kClipboardReadResultTag, 0, nullptr);
    return;
  }
  // The answer may come later (the clipboard's owner is another program): the object must
  // still be there, so it goes through a token that the destructor clears.
  std::weak_ptr<Morva7*> alive = mAliveToken;
  DesktopService()->ReadClipboardText([alive](bool ok, const std::string& text) {
    const auto self = alive.lock();
    if (!self) return;
    (*self)->SendArbitraryMsgToUI(kClipboardReadResultTag, ok ? static_cast<int>(text.size()) : 0,
                                  ok && !text.empty() ? text.data() : nullptr);
  });
}

namespace {

// The page's answer when the manual was not opened: the English text (logged as well) and a reason
// with the path, from which the page says it in its own language.
nlohmann::json ManualNotOpened(const char* reason, const std::string& path, const std::string& message,
                               const std::string& logged = {}) {
  Logger::Instance().Log("OnMessage[OpenManualPdf]: %s", (logged.empty() ? message : logged).c_str());
  nlohmann::json result = presets::MakeOperationResult("openManualPdf", presets::kStatusError, message);
  result["reason"] = reason;
  result["path"] = path;
  return result;
}

}  // namespace

void Morva7::OpenManualPdf(std::string_view language) {
  const std::string name = "Morva-7-Manual-" + std::string(language) + ".pdf";
  for (const auto& folder : ManualFolders()) {
    const std::filesystem::path candidate = folder / name;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(candidate, ec)) continue;
    const std::string path = PathToUtf8(candidate);
    if (DesktopService()) {
      // A plug-in's editor program answers later: the object must still be there then.
      std::weak_ptr<Morva7*> alive = mAliveToken;
      DesktopService()->OpenUriThen(FileUri(candidate), [alive, path](bool opened) {
        const auto self = alive.lock();
        if (opened || !self) return;
        (*self)->SendJsonToUI(
            kPresetActionResultTag,
            ManualNotOpened(
                "noOpener", path,
                "The manual " + path + " could not be opened: no application for PDF files answered."));
      });
      return;
    }
    SendJsonToUI(
        kPresetActionResultTag,
        ManualNotOpened("noDesktop", path, "Nothing here can open files: the manual is " + path + "."));
    return;
  }
  SendJsonToUI(
      kPresetActionResultTag,
      ManualNotOpened("notFound", name,
                      "The manual " + name +
                          " was not found. It is installed beside the program or in /usr/share/doc/" +
                          std::string(kProductFolder) + ".",
                      "manual PDF not found (" + name + ")"));
}

void Morva7::OnWebContentLoaded() {
  Logger::Instance().Log("OnWebContentLoaded");
  SendInitialState();
}

void Morva7::SendInitialState() {
  ++mPageStarts;
  WebViewEditorDelegate::OnWebContentLoaded();  // schema, then every value

  const std::string_view variant = kInstrumentBuild ? "synth" : "fx";
  SendArbitraryMsgToUI(kPluginVariantTag, static_cast<int>(variant.size()), variant.data());
  if constexpr (kPluginBuild && kInstrumentBuild) ApplyDeferredHostResize();

  std::vector<std::uint8_t> records;
  records.reserve(static_cast<std::size_t>(NParams()) * 12);
  for (int i = 0; i < NParams(); ++i) {
    const std::int32_t index = i;
    const double value = ParamAt(i)->Value();
    AppendLe(records, &index, sizeof index);
    AppendLe(records, &value, sizeof value);
  }
  SendArbitraryMsgToUI(kParamRealValueTag, static_cast<int>(records.size()), records.data());

  const std::string bank = BankStateText();
  if (!bank.empty()) {
    SendArbitraryMsgToUI(kBankStateRestoreTag, static_cast<int>(bank.size()), bank.data());
    Logger::Instance().Log("BankStateRestore sent: %zu bytes", bank.size());
  } else {
    Logger::Instance().Log("BankStateRestore skipped (empty)");
  }

  if constexpr (kInstrumentBuild) SendStartLibrary();

  const std::string& prefs = mUIPrefs.Text();
  if (!prefs.empty()) {
    SendArbitraryMsgToUI(kUIPrefsTag, static_cast<int>(prefs.size()), prefs.data());
    Logger::Instance().Log("UIPrefs sent: %zu bytes", prefs.size());
  } else {
    Logger::Instance().Log("UIPrefs: no preferences file yet");
  }

  SendStartPortList();
  SendMidiLearnState();

  RunScript(kViewportProbe, [](const std::string& result) {
    // The view hands back the result as JSON: the probe's text arrives quoted.
    nlohmann::json value;
    const std::string text =
        ParseJsonText(result, value) && value.is_string() ? value.get<std::string>() : result;
    Logger::Instance().Log("Viewport: %s", text.empty() || text == "null" ? "(null)" : text.c_str());
  });
}

}  // namespace mv7::plugin
