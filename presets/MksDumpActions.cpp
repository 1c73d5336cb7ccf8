/*
 * Carries out the page's MKS-80 dump operations. RunMksDumpAction picks a handler by the op name;
 * each handler calls the host, answers at once, or opens a file or folder dialog through the host
 * and answers from its callback. Replies go to the page as operation results naming the op, with a
 * status and, on success, dump bytes as base64 and paths. Bytes read from files or decoded from
 * the page are bounded by mkslink::kMaxDumpBytes before they are stored or sent. FormatChoice
 * takes a received dump from the host and hands it to OfferMksDumpImport or
 * DispatchMks80DumpAsMidiFile.
 */
#include "presets/MksDumpActions.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <initializer_list>
#include <system_error>

#include "mkslink/DumpPayload.h"
#include "mkslink/MksDumpMidiFile.h"
#include "presets/OperationResult.h"
#include "presets/PresetPaths.h"
#include "support/Base64.h"
#include "support/FileIo.h"
#include "support/JsonUtil.h"
#include "support/Logger.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace mv7::presets {

namespace {

// The current patch counts as sent whole only when this many messages were both built and
// delivered.
constexpr int kCurrentPatchMessages = 5;
constexpr const char* kImportFolderTitle = "Choose destination folder for Patches (.mvp)";
constexpr const char* kReceivedImportFolderTitle =
    "Choose destination folder for received MKS-80 Patches (.mvp)";

// Every answer goes to the page under the one result tag; the op inside the result tells the page
// which request it closes.
void Reply(PresetActionHost& host, const json& result) { host.SendToPage(kPresetActionResultTag, result); }

void ReplyStatus(PresetActionHost& host, const std::string& op, const char* status,
                 const std::string& message = {}) {
  Reply(host, MakeOperationResult(op, status, message));
}

// Keeps the extension when it is one of `allowed` in any letter case, else makes it ".mid".
void ForceDumpExtension(fs::path& path, std::initializer_list<const char*> allowed) {
  // Compared in lower case: "Dump.MID" keeps ".MID" as typed, "dump.txt" becomes "dump.mid", and
  // "dump" gains ".mid".
  std::string ext = path.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
  if (std::find_if(allowed.begin(), allowed.end(), [&](const char* a) { return ext == a; }) == allowed.end())
    path.replace_extension(".mid");
}

// The save dialog confirmed replacing the name the user typed, not the one the extension rule
// made of it: that other file is never replaced unasked.
bool OtherFileExists(const fs::path& chosen, const fs::path& path) {
  std::error_code ec;
  // Only a name the extension rule changed is checked; symlink_status makes a dangling link count
  // as an existing file too.
  return path != chosen && fs::exists(fs::symlink_status(path, ec));
}

// A dump file chosen in the open dialog, read whole and handed to `then`; the page is answered
// here when none is chosen or it cannot be read.
void ChooseDumpFile(PresetActionHost& host, const std::string& op,
                    std::function<void(const fs::path&, std::vector<std::uint8_t>&)> then) {
  // The callback captures op and then by value, so they outlive this call; host is taken by
  // reference and must outlive the dialog.
  host.ChooseFile(
      platform::FileDialogType::Mks80Dump, false, GetPresetRoot(), {},
      AfterChoice(host, op, [&host, op, then = std::move(then)](const fs::path& file) {
        std::error_code ec;
        // A file over the limit is refused before it is read; a size error is ignored here and
        // left to the read, which reports it.
        const auto size = fs::file_size(file, ec);
        if (!ec && size > mkslink::kMaxDumpBytes)
          return ReplyStatus(host, op, kStatusError, "Dump file is larger than 1 MiB: " + PathToUtf8(file));
        std::vector<std::uint8_t> bytes;
        std::string error;
        if (!ReadFileBytes(file, bytes, error)) return ReplyStatus(host, op, kStatusError, error);
        if (bytes.size() > mkslink::kMaxDumpBytes)  // grew since it was measured
          return ReplyStatus(host, op, kStatusError, "Dump file is larger than 1 MiB: " + PathToUtf8(file));
        // bytes is passed as a non-const reference so the continuation can move it into a later
        // callback without a copy.
        then(file, bytes);
      }));
}

std::string Base64Of(const std::vector<std::uint8_t>& bytes) {
  return Base64Encode(bytes.data(), bytes.size());
}

void ImportMksDump(PresetActionHost& host, const std::string& op) {
  // Two dialogs in turn, the dump file and then the destination folder; the bytes are moved into
  // the folder callback because this one returns before the folder is chosen.
  ChooseDumpFile(host, op, [&host, op](const fs::path& file, std::vector<std::uint8_t>& bytes) {
    host.ChooseFolder(
        GetPresetRoot(), kImportFolderTitle,
        AfterChoice(host, op, [&host, op, file, bytes = std::move(bytes)](const fs::path& folder) {
          host.RecordImportFolder(folder);
          json result = MakeOperationResult(op, kStatusOk);
          result["data"] = Base64Of(bytes);
          result["patchFolderPath"] = PathToUtf8(folder);
          // sourceName comes from PatchNameFromPath here, whereas LoadMksMidForDump sends the file
          // name itself.
          result["sourceName"] = PatchNameFromPath(file);
          Reply(host, result);
        }));
  });
}

void LoadMksMidForDump(PresetActionHost& host, const std::string& op) {
  ChooseDumpFile(host, op, [&host, op](const fs::path& file, std::vector<std::uint8_t>& bytes) {
    json result = MakeOperationResult(op, kStatusOk);
    result["data"] = Base64Of(bytes);
    result["sourceName"] = PathToUtf8(file.filename());
    result["filePath"] = PathToUtf8(file);
    Reply(host, result);
  });
}

void ExportCurrentAsMid(PresetActionHost& host, const json& request, const std::string& op) {
  const std::string data = JsonStringMember(request, "data", "");
  // A missing data member defaults to "" and is refused before any decoding.
  if (data.empty()) return ReplyStatus(host, op, kStatusError, "data is empty");
  std::vector<std::uint8_t> bytes;
  if (!Base64DecodeStandard(data, bytes)) return ReplyStatus(host, op, kStatusError, "base64 decode failed");
  // Checked before the save dialog, so an oversized payload never prompts the user.
  if (bytes.size() > mkslink::kMaxDumpBytes)
    return ReplyStatus(host, op, kStatusError, "Dump payload is larger than 1 MiB");
  host.ChooseFile(platform::FileDialogType::Mks80Dump, true, GetPresetRoot(),
                  JsonStringMember(request, "defaultName", "Init"),
                  AfterChoice(host, op, [&host, op, bytes = std::move(bytes)](const fs::path& chosen) {
                    fs::path path = chosen;
                    // .syx is allowed here, unlike the received-dump save: these bytes are written
                    // exactly as the page sent them, with no SMF built around them.
                    ForceDumpExtension(path, {".mid", ".midi", ".syx"});
                    // Example: the user confirms "Bank.txt"; the name becomes "Bank.mid", and an
                    // existing Bank.mid is refused rather than replaced.
                    if (OtherFileExists(chosen, path))
                      return ReplyStatus(host, op, kStatusError,
                                         "A different file already exists: " + PathToUtf8(path));
                    std::string error;
                    if (!WriteFileBytes(path, bytes.data(), bytes.size(), error))
                      return ReplyStatus(host, op, kStatusError, error);
                    json result = MakeOperationResult(op, kStatusOk);
                    result["filePath"] = PathToUtf8(path);
                    Reply(host, result);
                  }));
}

void DumpCurrentToMidi(PresetActionHost& host, const std::string& op) {
  const mkslink::PatchDumpCount count = host.DumpCurrentToMidi();
  // Building is checked before delivery: 5 built but 3 delivered reports the MIDI error, 4 built
  // reports the build error; either way the reply carries the delivered count.
  json result = count.built < kCurrentPatchMessages
                    ? MakeOperationResult(op, kStatusError, "Failed to build APR sequence.")
                : count.delivered < kCurrentPatchMessages
                    ? MakeOperationResult(op, kStatusError, "No MIDI output reached the MKS-80")
                    : MakeOperationResult(op, kStatusOk);
  result["sysexMessages"] = count.delivered;
  Reply(host, result);
}

void DumpMidFileStart(PresetActionHost& host, const json& request, const std::string& op) {
  const std::string data = JsonStringMember(request, "data", "");
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (data.empty()) {
    error = "Empty payload";
  } else if (!Base64DecodeStandard(data, bytes)) {
    error = "base64 decode failed";
    // A partial decode is discarded; arming still runs below with the empty payload, so the sender
    // is reset either way.
    bytes.clear();
  }
  // The user's confirmation of a partial restore: the number of DATs the page's dialog named.
  int confirmedPartialDats = 0;
  if (request.is_object()) {
    const auto it = request.find("confirmedPartialDats");
    // Only an integer from 1 to kMaxPayloadDats - 1 is taken; zero, a float, a string or a full
    // count leaves it 0.
    if (it != request.end() && it->is_number_integer() && *it >= 1 && *it < mkslink::kMaxPayloadDats)
      confirmedPartialDats = it->get<int>();
  }
  // Arming resets the sender first, whether or not the payload is taken.
  std::string armError;
  // An error in the payload itself takes precedence over the arm error in the reply.
  if (!host.ArmMidFileDump(std::move(bytes), confirmedPartialDats, armError) && error.empty())
    error = armError;
  // Success sends no reply here; the pending start is answered when the transfer ends or is
  // cancelled.
  if (!error.empty()) ReplyStatus(host, op, kStatusError, error);
}

void FormatChoice(PresetActionHost& host, const json& request, const std::string& op) {
  const std::string choice = JsonStringMember(request, "choice", "cancel");
  std::vector<std::uint8_t> dump;
  int datCount = 0;
  host.TakeReceivedDump(dump, datCount);  // every choice consumes it
  // An empty dump reads as cancelled, for example a second choice for a dump the first choice
  // already consumed.
  if (choice == "cancel" || dump.empty()) return ReplyStatus(host, op, kStatusCancelled);
  // patchTone answers later under importMksDump, while mid answers under mksBulkDumpFormatChoice.
  if (choice == "patchTone") return OfferMksDumpImport(host, dump, datCount);
  if (choice == "mid") return DispatchMks80DumpAsMidiFile(host, dump, datCount);
  // The dump was consumed above, so an unknown choice cannot be retried with it.
  ReplyStatus(host, op, kStatusError, "Unknown format choice");
}

}  // namespace

std::string DefaultMksBackupName(std::time_t when) {
  std::tm local{};
  // localtime_r is the POSIX reentrant form; it fills local instead of a shared static buffer.
  localtime_r(&when, &local);
  char text[32];
  // With a four-digit year, "%Y%m%d-%H%M%S" gives 15 characters, well inside the 32-byte buffer.
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return std::string("MKS-80-Backup-") + text;
}

std::string DefaultMksBackupName() { return DefaultMksBackupName(std::time(nullptr)); }

void DispatchMks80DumpAsMidiFile(PresetActionHost& host, const std::vector<std::uint8_t>& dump,
                                 int datCount) {
  const std::string op = "mksBulkDumpFormatChoice";
  // Checked before the dialog, so no save prompt opens without data; a datCount below 1 is refused
  // as well.
  if (dump.empty() || datCount < 1) return ReplyStatus(host, op, kStatusError, "No dump data available");
  host.ChooseFile(
      platform::FileDialogType::Mks80Dump, true, GetPresetRoot(), DefaultMksBackupName(),
      AfterChoice(host, op, [&host, op, dump, datCount](const fs::path& chosen) {
        fs::path path = chosen;
        // Only .mid and .midi are kept, since what is written here is the Standard MIDI File built
        // from the dump.
        ForceDumpExtension(path, {".mid", ".midi"});
        if (OtherFileExists(chosen, path))
          return ReplyStatus(host, op, kStatusError, "A different file already exists: " + PathToUtf8(path));
        const std::vector<std::uint8_t> smf = mkslink::BuildDumpSmf(dump.data(), dump.size(), datCount);
        // The file is built only after the name is settled; an empty result is treated as a failed
        // build and nothing is written.
        if (smf.empty()) return ReplyStatus(host, op, kStatusError, "Failed to build SMF");
        std::string error;
        if (!WriteFileBytes(path, smf.data(), smf.size(), error))
          return ReplyStatus(host, op, kStatusError, error);
        Logger::Instance().Log("DispatchMks80DumpAsMidiFile: wrote %zu bytes to %s", smf.size(),
                               PathToUtf8(path).c_str());
        json result = MakeOperationResult(op, kStatusOk);
        result["filePath"] = PathToUtf8(path);
        result["datMessages"] = datCount;
        Reply(host, result);
      }));
}

void OfferMksDumpImport(PresetActionHost& host, const std::vector<std::uint8_t>& dump, int datCount) {
  const std::string op = "importMksDump";
  host.ChooseFolder(GetPresetRoot(), kReceivedImportFolderTitle,
                    AfterChoice(host, op, [&host, op, dump, datCount](const fs::path& folder) {
                      host.RecordImportFolder(folder);
                      json result = MakeOperationResult(op, kStatusOk);
                      result["data"] = Base64Of(dump);
                      result["patchFolderPath"] = PathToUtf8(folder);
                      // A dump received over MIDI has no file name, so the fixed source name
                      // stands in its place.
                      result["sourceName"] = kMksDumpSourceName;
                      result["datMessages"] = datCount;
                      Reply(host, result);
                    }));
}

// True means op was one of the eight and was dispatched; it says nothing of whether the operation
// succeeded.
bool RunMksDumpAction(PresetActionHost& host, const json& request, const std::string& op) {
  if (op == "importMksDump") {
    ImportMksDump(host, op);
  } else if (op == "loadMksMidForDump") {
    LoadMksMidForDump(host, op);
  } else if (op == "exportCurrentAsMid") {
    ExportCurrentAsMid(host, request, op);
  } else if (op == "dumpCurrentToMidi") {
    DumpCurrentToMidi(host, op);
  } else if (op == "requestMksBulkDump") {
    host.RequestMksBulkDump();  // the link answers when the dump is in, or when it failed
  } else if (op == "dumpMidFileStart") {
    DumpMidFileStart(host, request, op);
  } else if (op == "dumpMidFileCancel") {
    host.CancelMidFileDump();  // answers the pending start with "cancelled"
  } else if (op == "mksBulkDumpFormatChoice") {
    FormatChoice(host, request, op);
  } else {
    return false;
  }
  return true;
}

}  // namespace mv7::presets
