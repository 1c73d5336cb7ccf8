/*
 * Parses one preset request from the page and routes it by its "operation" to a handler on a
 * short-lived ActionRun, which holds the preset root and the reply bookkeeping. Each handler sends
 * one result through the host, except savePatch, which leaves its reply to the file chooser's
 * callback built by AfterChoice. A replied flag shared with RunPresetAction lets its catch block
 * send an error only when nothing was sent yet. Loads are fetched and checked whole by GetPatch
 * before BeginLoad or any parameter change.
 */
#include "presets/PresetActions.h"

#include <cmath>
#include <system_error>

#include "presets/EmbeddedInitPatch.h"
#include "presets/MksDumpActions.h"
#include "presets/OperationResult.h"
#include "presets/PatchDocument.h"
#include "presets/PresetLibrary.h"
#include "presets/PresetPaths.h"
#include "support/FileIo.h"
#include "support/JsonUtil.h"
#include "support/Logger.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace mv7::presets {

namespace {

constexpr const char* kInvalidPath = "Invalid patch path";
constexpr const char* kNotPatchFile = "Not a Morva-7 patch file";

// A patch document a load has accepted, with how the library names it.
struct LoadedPatch {
  json document;
  json ref;  // the patch's PresetEntry
  std::string name;
};

// Lives for one Dispatch call and holds references to the request and to the caller's replied
// flag, so it must not outlive RunPresetAction's frame; chooser callbacks copy what they need
// instead.
class ActionRun {
 public:
  ActionRun(PresetActionHost& host, const json& request, std::string op, bool& replied)
      : mHost(host), mRequest(request), mOp(std::move(op)), mRoot(GetPresetRoot()), mReplied(replied) {}

  void Dispatch() {
    // refreshLibrary is answered by the library message alone, with no result; RunPresetAction's
    // catch block also sends nothing for it.
    if (mOp == "refreshLibrary") {
      mHost.SendPresetLibrary();
      return;
    }
    // Read once for every handler, defaulting to "Init"; only savePatch passes it on, as the
    // dialog's default name.
    mDefaultName = JsonStringMember(mRequest, "defaultName", "Init");
    if (mOp == "savePatch") return SavePatch();
    if (mOp == "loadPatch") return LoadPatch();
    if (mOp == "readPatchDocuments") return ReadPatchDocuments();
    if (mOp == "bulkImportComplete") return BulkImportComplete();
    if (mOp == "loadTone") return LoadTone();
    // Dump operations are tried last; a false return means mOp was not handled, so it falls
    // through to the error reply, named "unknown" when the operation is empty.
    if (RunMksDumpAction(mHost, mRequest, mOp)) return;
    Reply(MakeOperationResult(mOp.empty() ? "unknown" : mOp, kStatusError, "Unsupported preset action"));
  }

 private:
  void Reply(const json& result) {
    // Set before sending, so an exception thrown by SendToPage still counts as replied and no
    // second reply follows.
    mReplied = true;
    mHost.SendToPage(kPresetActionResultTag, result);
  }
  void ReplyError(const std::string& message) { Reply(MakeOperationResult(mOp, kStatusError, message)); }

  void SavePatch() {
    // From here the chooser callback owns the reply, even when ChooseFile answers later, so the
    // catch in RunPresetAction must not add another one.
    mReplied = true;  // the chooser's answer replies
    // Locals rather than members: the callback may run after this ActionRun is gone, so it
    // captures the host reference, op and root, never this.
    PresetActionHost& host = mHost;
    const std::string op = mOp;
    const fs::path root = mRoot;
    const auto reply = [&host, op](const char* status, const std::string& message = {}) {
      host.SendToPage(kPresetActionResultTag, MakeOperationResult(op, status, message));
    };
    mHost.ChooseFile(platform::FileDialogType::Patch, true, mRoot, mDefaultName,
                     AfterChoice(host, op, [&host, op, root, reply](const fs::path& chosen) {
                       fs::path path = chosen;
                       ForcePresetExtension(path);
                       // The dialog confirmed replacing the name the user typed, not the one the
                       // extension rule turned it into: never replace that other file unasked.
                       std::error_code ec;
                       // Example: typing "Bass.mv7p" gives "Bass.mvp", which the dialog never
                       // confirmed. symlink_status also counts a dangling link as existing, while
                       // a status error counts as absent and lets the write go ahead.
                       if (path != chosen && fs::exists(fs::symlink_status(path, ec))) {
                         reply(kStatusError, "A different file already exists: " + PathToUtf8(path));
                         return;
                       }
                       std::string error;
                       // The document holds the values current when the chooser answers, not those
                       // current when the request arrived.
                       if (!WriteJsonFile(path, BuildPatchDocument(host.Params()), error)) {
                         reply(kStatusError, error);
                         return;
                       }
                       json result = MakeOperationResult(op, kStatusOk);
                       result["fileRef"] = MakeFileEntry(path, root);
                       host.SendToPage(kPresetActionResultTag, result);
                       // The refreshed library follows the result, so the listing the page gets
                       // includes the new file when it lies under the root.
                       host.SendPresetLibrary();
                     }));
  }

  // The document a load names, checked whole; an error message when it is refused.
  std::string GetPatch(const std::string& path, bool forTone, LoadedPatch& out) {
    // The built-in Init comes from the embedded text, never from disk. A tone load that finds it
    // is not a patch gets the same message as a bad file.
    if (path == kBuiltinInitPath) {
      try {
        out.document = json::parse(EmbeddedInitPatch);
      } catch (const json::exception& e) {
        return std::string("Embedded Init.mvp parse failed: ") + e.what();
      }
      if (!IsPatchDocument(out.document))
        return forTone ? kNotPatchFile : "Embedded Init.mvp is not a Morva-7 patch document";
      out.ref = MakeBuiltinInitEntry();
      out.name = "Init";
      return {};
    }
    // Any other path must resolve under the preset root; a refusal stops the load before anything
    // changes.
    const auto file = ResolvePresetPath(mRoot, path);
    if (!file) return kInvalidPath;
    std::string error;
    if (!ReadJsonFile(*file, out.document, error)) return error;
    if (!IsPatchDocument(out.document)) return kNotPatchFile;
    out.ref = MakeFileEntry(*file, mRoot);
    out.name = PatchNameFromPath(*file);
    return {};
  }

  void LoadPatch() {
    LoadedPatch patch;
    if (const std::string error = GetPatch(JsonStringMember(mRequest, "path", ""), false, patch);
        !error.empty()) {
      ReplyError(error);
      return;
    }
    // The lock counts as on when its real value is finite and non-zero after truncation: 0.7
    // truncates to 0 and stays off, while 1.0 or -1.5 turn it on; NaN or infinity counts as off.
    const double lock = mHost.RealValue(kEffectChainLockIndex);
    const bool locked = std::isfinite(lock) && std::trunc(lock) != 0.0;
    // The gap and silence are asked for before any value changes: both parts go silent, and the
    // effects are reset only when unlocked.
    mHost.BeginLoad(kPatchLoadGapSeconds, LoadSilence{true, true, !locked});
    json changes = json::object();
    // A locked load applies only the first kPatchKeysWithoutEffects patch keys, leaving the effect
    // chain's values as they are.
    ApplyPatchDocument(
        mHost.Params(), patch.document,
        locked ? params::kPatchKeysWithoutEffects : static_cast<int>(params::kPatchParamKeys.size()),
        changes);
    // The hardware link gets the new patch only after every value is set.
    mHost.DumpCurrentToMidi();
    json result = MakeOperationResult(mOp, kStatusOk);
    result["fileRef"] = patch.ref;
    // Both tone entries point into the loaded patch as "embedded:<path>#upper" and "#lower", so
    // each part's source can be named later.
    result["upperTone"] = MakeEmbeddedToneEntry(patch.name, patch.ref, "upper");
    result["lowerTone"] = MakeEmbeddedToneEntry(patch.name, patch.ref, "lower");
    result["values"] = std::move(changes);
    Reply(result);
  }

  void LoadTone() {
    // slot picks the part written and source the tone read: the lower tone loaded into the upper
    // part is slot "upper", source "lower". Anything other than "lower" means upper.
    const std::string slot = JsonStringMember(mRequest, "slot", "upper");
    const std::string source = JsonStringMember(mRequest, "source", "upper");
    const bool lower = slot == "lower";
    LoadedPatch patch;
    if (const std::string error = GetPatch(JsonStringMember(mRequest, "path", ""), true, patch);
        !error.empty()) {
      ReplyError(error);
      return;
    }
    const json tone = ToneOfPatch(patch.document, source == "lower");
    // Only the part being written goes silent, and a tone load never resets the effects.
    mHost.BeginLoad(kToneLoadGapSeconds, LoadSilence{!lower, lower, false});
    json changes = json::object();
    // A patch without the chosen tone gives an empty object here.
    params::ApplyToneParams(mHost.Params(), JsonObjectMember(tone, "params"), lower ? kLowerToneOffset : 0,
                            changes);
    mHost.DumpCurrentToMidi();
    json result = MakeOperationResult(mOp, kStatusOk);
    result["slot"] = slot;
    // fileRef names the source tone, which can differ from the slot.
    result["fileRef"] = MakeEmbeddedToneEntry(patch.name, patch.ref, source);
    result["values"] = std::move(changes);
    Reply(result);
  }

  void ReadPatchDocuments() {
    // The format is not checked here. Each string path yields one entry, in request order, whose
    // document is null when the path is refused, unreadable or unparsable; elements that are not
    // strings are dropped without an entry.
    const auto it = mRequest.find("paths");
    json documents = json::array();
    if (it != mRequest.end() && it->is_array()) {
      for (const json& element : *it) {
        if (!element.is_string()) continue;
        const std::string path = element.get<std::string>();
        json document;
        bool read = false;
        if (path == kBuiltinInitPath) {
          read = ParseJsonText(EmbeddedInitPatch, document);
        } else if (const auto file = ResolvePresetPath(mRoot, path)) {
          std::string error;
          read = ReadJsonFile(*file, document, error);
        }
        documents.push_back({{"path", path}, {"document", read ? std::move(document) : json(nullptr)}});
      }
    }
    json result = MakeOperationResult(mOp, kStatusOk);
    result["documents"] = std::move(documents);
    Reply(result);
  }

  // The preset folder (or a folder inside it), or one the user chose in this instance's import
  // dialog: the page cannot make this write anywhere else.
  bool ImportFolderAllowed(const fs::path& dir) const {
    // The root itself is matched through weakly canonical forms, since IsInsideFolder refuses the
    // folder itself; a canonicalising error on dir refuses outright.
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(dir, ec);
    if (ec) return false;
    const fs::path b = fs::weakly_canonical(mRoot, ec);
    if (!ec && a == b) return true;
    // Otherwise dir must be a folder below the root or one the host recorded from this instance's
    // import chooser.
    return IsInsideFolder(dir, mRoot).has_value() || mHost.IsChosenImportFolder(dir);
  }

  void BulkImportComplete() {
    const std::string folder = JsonStringMember(mRequest, "patchFolderPath", "");
    if (folder.empty()) {
      ReplyError("patchFolderPath is empty");
      return;
    }
    const fs::path dir = PathFromUtf8(folder);
    if (!ImportFolderAllowed(dir)) {
      ReplyError("patchFolderPath is not the preset folder or a folder chosen for this import: " + folder);
      return;
    }
    int written = 0;
    const auto it = mRequest.find("patches");
    if (it != mRequest.end() && it->is_array()) {
      for (const json& element : *it) {
        const std::string name = JsonStringMember(element, "name", "");
        const json document = JsonObjectMember(element, "document");
        // Elements without a name or with a non-patch document are skipped silently, and only
        // successful writes are counted, so patchesWritten can be smaller than the number sent.
        if (name.empty() || !IsPatchDocument(document)) continue;
        // Names that clean to the same file overwrite one another, the last one winning: "A/B" and
        // "AB" both write "AB.mvp".
        if (WritePatchFile(dir, name, document)) ++written;
      }
    }
    json result = MakeOperationResult(mOp, kStatusOk);
    result["patchesWritten"] = written;
    result["patchDir"] = PathToUtf8(dir);
    Reply(result);
    // As with saving, the library follows the result.
    mHost.SendPresetLibrary();
  }

  PresetActionHost& mHost;
  const json& mRequest;
  std::string mOp;
  // Fetched once per request; GetPresetRoot also creates the folder.
  fs::path mRoot;
  std::string mDefaultName;
  bool& mReplied;
};

}  // namespace

// The callback keeps copies of op and then but only a reference to host, so the host must outlive
// the chooser's answer. Only exceptions derived from std::exception are caught.
platform::Dialogs::FileChosen AfterChoice(PresetActionHost& host, std::string op,
                                          std::function<void(const fs::path&)> then) {
  return [&host, op = std::move(op), then = std::move(then)](bool chosen, const fs::path& path) {
    if (!chosen) {
      host.SendToPage(kPresetActionResultTag, MakeOperationResult(op, kStatusCancelled));
      return;
    }
    try {
      then(path);
    } catch (const std::exception& e) {
      Logger::Instance().Log("PresetActions: %s failed: %s", op.c_str(), e.what());
      host.SendToPage(kPresetActionResultTag, MakeOperationResult(op, kStatusError, e.what()));
    }
  };
}

void RunPresetAction(PresetActionHost& host, std::string_view payload) {
  json request;
  // Text that does not parse, and JSON that is not an object, are both answered under the
  // operation "unknown".
  if (!ParseJsonText(payload, request) || !request.is_object()) {
    host.SendToPage(kPresetActionResultTag,
                    MakeOperationResult("unknown", kStatusError, "Failed to parse preset action JSON"));
    return;
  }
  const std::string op = JsonStringMember(request, "operation", "");
  bool replied = false;
  // replied is shared with ActionRun, so the catch below replies only when nothing was sent and
  // the operation is not refreshLibrary, keeping to one reply per request.
  try {
    ActionRun(host, request, op, replied).Dispatch();
  } catch (const std::exception& e) {
    // Only memory or the file system can get here; the page still gets its one reply.
    Logger::Instance().Log("PresetActions: %s failed: %s", op.c_str(), e.what());
    if (!replied && op != "refreshLibrary")
      host.SendToPage(kPresetActionResultTag,
                      MakeOperationResult(op.empty() ? "unknown" : op, kStatusError, e.what()));
  }
}

}  // namespace mv7::presets
