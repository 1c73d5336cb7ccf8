// The hardware unit's dump operations through the plug-in object in the harness, with the fake
// file choosers playing the user: dump files read for import or sending, bytes the page
// prepared saved under the extension rule, and a received dump taken by the page's format
// choice (as patches, or saved as a MIDI file).
#include <cstdlib>

#include "PresetTestSupport.h"
#include "mkslink/MksDumpMidiFile.h"
#include "plugin/link/LinkFixture.h"
#include "presets/MksDumpActions.h"
#include "presets/OperationResult.h"
#include "support/Base64.h"
#include "support/FileIo.h"

namespace mv7::test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

fs::path Root() { return presets::GetPresetRoot(); }

// The plug-in's replies carry file bytes as base64 text, so expected replies encode the same bytes
// for an exact comparison of the whole reply.
std::string B64(const Bytes& b) { return Base64Encode(b.data(), b.size()); }

// A failed read is only recorded with the reader's error text, because a fatal assertion cannot be
// used in a function that returns a value; the caller's later byte comparison then fails as well.
Bytes ReadBytes(const fs::path& p) {
  Bytes out;
  std::string error;
  EXPECT_TRUE(ReadFileBytes(p, out, error)) << error;
  return out;
}

// Here a fatal assertion is allowed because the helper returns void, but it only leaves this
// helper, so the calling test goes on with the file unwritten.
void WriteBytes(const fs::path& p, const Bytes& b) {
  std::string error;
  ASSERT_TRUE(WriteFileBytes(p, b.data(), b.size(), error)) << error;
}

// The unit sends its 16 DATs and its EOF unasked: the plug-in keeps them as the received dump.
Bytes ReceiveDump(PluginHarness& h) {
  Linked(h);
  Bytes dump;
  // Each DAT gets a different third argument, 5 * k, giving 0, 5, …, 75 for k = 0…15, so the
  // sixteen frames differ; their concatenation in delivery order is what the plug-in must hold
  // afterwards.
  for (std::uint8_t k = 0; k < 16; ++k) {
    const Bytes dat = MakeDat(1, true, static_cast<std::uint8_t>(5 * k));
    h.MidiPorts().Deliver(kUnitOut, dat);
    dump.insert(dump.end(), dat.begin(), dat.end());
  }
  // This six-byte message after the sixteenth DAT is the EOF that closes the dump.
  h.MidiPorts().Deliver(kUnitOut, {0xF0, 0x41, 0x45, 0x01, 0x20, 0xF7});
  // The tick lets the plug-in handle the delivered messages; seventeen messages must yield a
  // single result.
  h.Tick();
  const PageReplies r = TakeReplies(h);
  EXPECT_EQ(r.results.size(), 1u);
  EXPECT_EQ(h.Plugin<plugin::Morva7>().ReceivedDump(), dump);
  return dump;
}

TEST(MksDumpActions, DumpFilesReadForImportAndForSending) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  const fs::path file = Root() / "A11-A88.syx";
  const Bytes bytes = MakeDat(0, true);
  WriteBytes(file, bytes);
  const fs::path folder = Root().parent_path() / "Imported";
  fs::create_directories(folder);

  // The import opens two dialogs, the dump file and then the destination folder, so both answers
  // are queued in that order.
  h.Dialogs().QueueFileAnswer(file);
  h.Dialogs().QueueFileAnswer(folder);
  // The import's sourceName is the file's stem without extension, while the later
  // loadMksMidForDump reply keeps the extension and adds the full filePath.
  EXPECT_EQ(Action(h, R"({"operation":"importMksDump"})"), json({{"operation", "importMksDump"},
                                                                 {"status", "ok"},
                                                                 {"data", B64(bytes)},
                                                                 {"patchFolderPath", folder.string()},
                                                                 {"sourceName", "A11-A88"}}));
  const auto& requests = h.Dialogs().FileRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kind, platform::FileDialogKind::kOpenFile);
  EXPECT_EQ(requests[0].initialFolder, Root());
  EXPECT_EQ(requests[1].kind, platform::FileDialogKind::kFolder);
  EXPECT_EQ(requests[1].title, "Choose destination folder for Patches (.mvp)");
  // The folder chosen here may now take the page's patches.
  const json written = Action(h, json{{"operation", "bulkImportComplete"},
                                      {"patchFolderPath", folder.string()},
                                      {"patches", json::array()}});
  EXPECT_EQ(written["status"], "ok");

  h.Dialogs().QueueFileAnswer(file);
  EXPECT_EQ(Action(h, R"({"operation":"loadMksMidForDump"})"), json({{"operation", "loadMksMidForDump"},
                                                                     {"status", "ok"},
                                                                     {"data", B64(bytes)},
                                                                     {"sourceName", "A11-A88.syx"},
                                                                     {"filePath", file.string()}}));

  // Dismissed dialogs, a file that is not there, one too large.
  const fs::path large = Root() / "large.syx";
  // The file is 1 MiB plus one byte (1048577 bytes), one over the limit, so the import refuses it
  // with a message naming the path.
  WriteBytes(large, Bytes((1u << 20) + 1, 0xF7));
  const struct {
    const char* op;
    std::vector<std::optional<fs::path>> answers;
    std::string status, message;
  } cases[] = {
      {"importMksDump", {std::nullopt}, "cancelled", ""},
      {"importMksDump", {file, std::nullopt}, "cancelled", ""},
      {"loadMksMidForDump", {std::nullopt}, "cancelled", ""},
      {"loadMksMidForDump", {Root() / "missing.syx"}, "error", "missing.syx"},
      {"importMksDump", {large}, "error", "Dump file is larger than 1 MiB: " + large.string()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.op);
    // All answers for a case are queued before the action runs, one per dialog it is expected to
    // open; the second case answers the file and dismisses the folder dialog, which still cancels
    // the whole import.
    for (const auto& a : c.answers) h.Dialogs().QueueFileAnswer(a);
    const json r = Action(h, json{{"operation", c.op}});
    EXPECT_EQ(r["status"], c.status);
    // For the missing file only the name has to appear somewhere in the message, since the rest of
    // the error text comes from the reader.
    if (!c.message.empty()) EXPECT_NE(r.value("message", "").find(c.message), std::string::npos) << r.dump();
  }
}

TEST(MksDumpActions, ExportSavesUnderTheExtensionRule) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  const Bytes bytes = {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
  const json request = {
      {"operation", "exportCurrentAsMid"}, {"data", B64(bytes)}, {"defaultName", "MKS-80 Bank"}};
  WriteText(Root() / "taken.mid", "keep");
  const struct {
    const char* chosen;
    const char* written;  // null: refused
  } cases[] = {
      {"bank.SYX", "bank.SYX"}, {"bank.txt", "bank.mid"}, {"bank.midi", "bank.midi"},
      {"noext", "noext.mid"},   {"taken.txt", nullptr},  // would replace a file the user did not choose
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.chosen);
    h.Dialogs().QueueFileAnswer(Root() / c.chosen);
    const json r = Action(h, request);
    // Whatever the user types, the dialog is always offered the page's defaultName with .mid
    // added.
    EXPECT_EQ(h.Dialogs().FileRequests().back().fileName, "MKS-80 Bank.mid");
    EXPECT_EQ(h.Dialogs().FileRequests().back().kind, platform::FileDialogKind::kSaveFile);
    if (!c.written) {
      EXPECT_EQ(r["status"], "error");
      EXPECT_EQ(ReadText(Root() / "taken.mid"), "keep");
      continue;
    }
    EXPECT_EQ(r, json({{"operation", "exportCurrentAsMid"},
                       {"status", "ok"},
                       {"filePath", (Root() / c.written).string()}}));
    EXPECT_EQ(ReadBytes(Root() / c.written), bytes);
  }
  const struct {
    json request;
    const char* message;
  } errors[] = {
      {{{"operation", "exportCurrentAsMid"}}, "data is empty"},
      {{{"operation", "exportCurrentAsMid"}, {"data", "not base64!"}}, "base64 decode failed"},
  };
  for (const auto& e : errors) {
    // A request without data, or with text that is not base64, produces exactly the plain error
    // result, with no file path.
    EXPECT_EQ(Action(h, e.request), presets::MakeOperationResult("exportCurrentAsMid", "error", e.message));
  }
  h.Dialogs().QueueFileAnswer(std::nullopt);
  EXPECT_EQ(Action(h, request)["status"], "cancelled");
}

TEST(MksDumpActions, EveryFormatChoiceConsumesTheReceivedDump) {
  const auto cancelled = json({{"operation", "mksBulkDumpFormatChoice"}, {"status", "cancelled"}});
  {
    SCOPED_TRACE("mid dismissed, then again");
    PluginHarness h = MakeMorvaHarness();
    ReceiveDump(h);
    h.Dialogs().QueueFileAnswer(std::nullopt);
    EXPECT_EQ(Action(h, R"({"operation":"mksBulkDumpFormatChoice","choice":"mid"})"), cancelled);
    EXPECT_EQ(h.Dialogs().FileRequests().back().fileName.rfind("MKS-80-Backup-", 0), 0u);
    h.Dialogs().QueueFileAnswer(Root() / "x.mid");
    // The first dismissed choice already consumed the dump, so a second choice with a file
    // answered still reports cancelled and writes nothing.
    EXPECT_EQ(Action(h, R"({"operation":"mksBulkDumpFormatChoice","choice":"mid"})"), cancelled);
    EXPECT_FALSE(fs::exists(Root() / "x.mid"));
  }
  {
    SCOPED_TRACE("an unknown choice");
    PluginHarness h = MakeMorvaHarness();
    ReceiveDump(h);
    EXPECT_EQ(Action(h, R"({"operation":"mksBulkDumpFormatChoice","choice":"xml"})"),
              presets::MakeOperationResult("mksBulkDumpFormatChoice", "error", "Unknown format choice"));
    // An unknown choice also consumes the dump: the valid choice that follows finds nothing left
    // and is cancelled.
    EXPECT_EQ(Action(h, R"({"operation":"mksBulkDumpFormatChoice","choice":"patchTone"})"), cancelled);
  }
  {
    SCOPED_TRACE("saved as dump.syx: a MIDI file dump.mid");
    PluginHarness h = MakeMorvaHarness();
    const Bytes dump = ReceiveDump(h);
    h.Dialogs().QueueFileAnswer(Root() / "dump.syx");
    const fs::path written = Root() / "dump.mid";
    EXPECT_EQ(Action(h, R"({"operation":"mksBulkDumpFormatChoice","choice":"mid"})"),
              json({{"operation", "mksBulkDumpFormatChoice"},
                    {"status", "ok"},
                    {"filePath", written.string()},
                    {"datMessages", 16}}));
    // A chosen .syx name is replaced by .mid here, and the file holds the received bytes wrapped
    // by BuildDumpSmf with 2 as its last argument, not the raw dump.
    EXPECT_EQ(ReadBytes(written), mkslink::BuildDumpSmf(dump.data(), dump.size(), 2));
    EXPECT_FALSE(fs::exists(Root() / "dump.syx"));
  }
  {
    SCOPED_TRACE("as patches on the page");
    PluginHarness h = MakeMorvaHarness();
    const Bytes dump = ReceiveDump(h);
    const fs::path folder = Root() / "From the unit";
    fs::create_directories(folder);
    h.Dialogs().QueueFileAnswer(folder);
    // The reply uses the importMksDump operation, so the page can treat a received dump as it
    // treats one read from a file, with a fixed sourceName and the DAT count added.
    EXPECT_EQ(Action(h, R"({"operation":"mksBulkDumpFormatChoice","choice":"patchTone"})"),
              json({{"operation", "importMksDump"},
                    {"status", "ok"},
                    {"data", B64(dump)},
                    {"patchFolderPath", folder.string()},
                    {"sourceName", "MKS-80 MIDI dump"},
                    {"datMessages", 16}}));
    EXPECT_EQ(h.Dialogs().FileRequests().back().title,
              "Choose destination folder for received MKS-80 Patches (.mvp)");
    EXPECT_TRUE(h.Plugin<plugin::Morva7>().ReceivedDump().empty());
  }
}

// The shared dump files (page/test/fixtures/dumps), read as the user picks them and sent as the
// page sends them back: a file of fewer than 16 DATs is armed only with the confirmation of
// exactly its count; a whole file needs none.
TEST(MksDumpActions, AShortFileIsSentOnlyWithItsConfirmation) {
  PluginHarness h = MakeMorvaHarness();
  Linked(h);
  // The fixture folder comes from a build-time macro, so these are the same dump files the page's
  // own tests read.
  const fs::path dumps = MV7_DUMP_FIXTURES;
  const struct {
    const char* file;
    int dats;
  } cases[] = {{"fifteen.syx", 15}, {"cut-after-dat1.syx", 1}, {"tracks-alternating.mid", 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    h.Dialogs().QueueFileAnswer(dumps / c.file);
    const json loaded = Action(h, R"({"operation":"loadMksMidForDump"})");
    ASSERT_EQ(loaded["status"], "ok");
    const json start = {{"operation", "dumpMidFileStart"}, {"data", loaded["data"]}, {"datCount", c.dats}};
    if (c.dats < 16) {
      // The message names what would be written: a count of 1 gives "block 1", 15 gives "blocks
      // 1-15".
      const std::string written = c.dats == 1 ? "block 1" : "blocks 1-" + std::to_string(c.dats);
      // The confirmation must be exactly the file's DAT count as a number: absent, one more, one
      // less, the string "yes" and true are all refused and leave nothing armed.
      for (const json& confirmed : {json(), json(c.dats + 1), json(c.dats - 1), json("yes"), json(true)}) {
        SCOPED_TRACE(confirmed.dump());
        json request = start;
        if (!confirmed.is_null()) request["confirmedPartialDats"] = confirmed;
        EXPECT_EQ(Action(h, request), presets::MakeOperationResult(
                                          "dumpMidFileStart", "error",
                                          "Dump payload holds " + std::to_string(c.dats) +
                                              " DAT frames, not the unit's 16: it would write " + written +
                                              " only, and a partial restore was not confirmed"));
        EXPECT_FALSE(M(h).FileDumpArmed());
      }
    }
    json confirmed = start;
    if (c.dats < 16) confirmed["confirmedPartialDats"] = c.dats;
    // Earlier scripts are cleared so that the replies taken afterwards come only from this start,
    // which on success posts no result and just arms the file dump.
    h.TakeScripts();
    M(h).HandlePresetAction(confirmed.dump());
    EXPECT_TRUE(TakeReplies(h).results.empty());
    EXPECT_TRUE(M(h).FileDumpArmed());
    // Cancelling disarms the dump and its replies are drained, so the next case starts unarmed and
    // with an empty reply queue.
    M(h).CancelMidFileDump();
    TakeReplies(h);
  }
}

TEST(MksDumpActions, DefaultBackupNameIsTheLocalTime) {
  ::setenv("TZ", "UTC0", 1);
  ::tzset();
  // In UTC the timestamp 1700000000 formats as the date and the time of day that follow the
  // prefix.
  EXPECT_EQ(presets::DefaultMksBackupName(1700000000), "MKS-80-Backup-20231114-221320");
  ::setenv("TZ", "JST-9", 1);  // the local time, not UTC (a POSIX zone: no zone files needed)
  ::tzset();
  // "JST-9" is the POSIX form of nine hours ahead of UTC, so the same instant reads nine hours
  // later and crosses midnight into the next day, proving the name uses local time.
  EXPECT_EQ(presets::DefaultMksBackupName(1700000000), "MKS-80-Backup-20231115-071320");
}

}  // namespace
}  // namespace mv7::test
