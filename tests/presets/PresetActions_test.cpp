// The preset actions through the plug-in object in the harness: the page's request in, the
// replies and library messages the page gets out, the parameters, the mute gap and the sound.
#include <algorithm>
#include <cmath>

#include "PresetTestSupport.h"
#include "dsp/effects/EffectBase.h"
#include "presets/EmbeddedInitPatch.h"
#include "presets/PatchDocument.h"
#include "support/FileIo.h"

namespace mv7::test {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using plugin::Morva7;
using namespace params;

// Reaches the Morva7 instance inside the harness, so tests can call its preset entry point
// directly and read its mute gap and its two parts.
Morva7& M(PluginHarness& h) { return h.Plugin<Morva7>(); }
// The preset folder that every page path is resolved against; expected file paths and error
// messages are built from it.
fs::path Root() { return presets::GetPresetRoot(); }
// The normalized value of parameter i as held now, in the same 0..1 form in which load replies
// report their "values" map.
double Norm(PluginHarness& h, int i) { return h.Api().ParamAt(i)->NormalizedValue(); }

// Goes through Action, so a missing or doubled reply fails the test and the one reply is returned.
json LoadPatch(PluginHarness& h, const std::string& path) {
  return Action(h, json{{"operation", "loadPatch"}, {"path", path}});
}

// A patch document of the current values with `edit` applied to it, written under the root.
void WritePatch(PluginHarness& h, const std::string& rel, const std::function<void(json&)>& edit = {}) {
  // BuildPatchDocument captures the parameters as they stand at this call, so a test sets the
  // values it wants saved first and may change them afterwards to tell the load apart.
  json doc = presets::BuildPatchDocument(h.Api());
  // An empty std::function means no edit, and the document is written unchanged.
  if (edit) edit(doc);
  // WriteText creates any folders named in rel, such as "Old/" or "Keys/", before writing.
  WriteText(Root() / rel, doc.dump(2));
}

// Each bad or unsupported request must get exactly one reply. The operation reads "unknown" when
// no string name can be read, and an unsupported name is echoed as sent, so "LoadPatch" shows that
// names are case-sensitive.
TEST(PresetActions, TheDispatcherAnswersEveryRequestOnce) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  struct Case {
    std::string payload;
    json expected;
  } cases[] = {
      {"not json",
       {{"operation", "unknown"}, {"status", "error"}, {"message", "Failed to parse preset action JSON"}}},
      {"[1,2]",
       {{"operation", "unknown"}, {"status", "error"}, {"message", "Failed to parse preset action JSON"}}},
      {std::string(100000, '[') + std::string(100000, ']'),
       {{"operation", "unknown"}, {"status", "error"}, {"message", "Failed to parse preset action JSON"}}},
      {R"({"operation":5})",
       {{"operation", "unknown"}, {"status", "error"}, {"message", "Unsupported preset action"}}},
      {R"({"operation":"LoadPatch","path":"builtin:init"})",
       {{"operation", "LoadPatch"}, {"status", "error"}, {"message", "Unsupported preset action"}}},
      {R"({"operation":"importMksDump"})",
       {{"operation", "importMksDump"}, {"status", "cancelled"}}},  // no answer queued
      {R"({"operation":"bulkImportComplete","patches":[]})",
       {{"operation", "bulkImportComplete"}, {"status", "error"}, {"message", "patchFolderPath is empty"}}},
      {R"({"operation":"savePatch"})",
       {{"operation", "savePatch"}, {"status", "cancelled"}}},  // no answer queued
  };
  // Only the first 60 characters are printed on failure, which keeps the 200000-byte bracket
  // payload readable; that payload must come back as a parse failure.
  for (const Case& c : cases) EXPECT_EQ(Action(h, c.payload), c.expected) << c.payload.substr(0, 60);

  // refreshLibrary answers with the library alone.
  h.TakeScripts();
  // Called directly instead of through Action, because this operation sends a library message but
  // no result, and Action would count that as a failure.
  M(h).HandlePresetAction(R"({"operation":"refreshLibrary"})");
  const PageReplies r = TakeReplies(h);
  EXPECT_TRUE(r.results.empty());
  ASSERT_EQ(r.libraries.size(), 1u);
  EXPECT_EQ(r.libraries[0]["presetRoot"], Root().string());
  // The built-in Init entry comes last, after any files under the root.
  EXPECT_EQ(r.libraries[0]["patches"].back()["path"], "builtin:init");
}

TEST(PresetActions, LoadingInitAnswersItsEntriesAndTheValuesNowHeld) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  // Moving the cutoff off its default first shows that the load really resets it.
  h.SetParamFromUI(29, 0.1);  // upper cutoff away from its default
  const json reply = LoadPatch(h, "builtin:init");
  EXPECT_EQ(reply["status"], "ok");
  EXPECT_EQ(reply["fileRef"], (json{{"isBuiltin", true}, {"name", "Init"}, {"path", "builtin:init"}}));
  EXPECT_EQ(reply["upperTone"],
            (json{{"isEmbedded", true}, {"name", "Init"}, {"path", "embedded:builtin:init#upper"}}));
  EXPECT_EQ(reply["lowerTone"]["path"], "embedded:builtin:init#lower");
  ASSERT_GE(reply["values"].size(), 78u + 102u);
  // Each key is a parameter index written as text, and every reported value must match what the
  // parameter now holds.
  for (const auto& [key, value] : reply["values"].items())
    EXPECT_EQ(value.get<double>(), Norm(h, std::stoi(key))) << key;
  EXPECT_EQ(Norm(h, 29), h.Api().ParamAt(29)->DefaultValue(true));
  // MuteGapRemaining counts frames: 0.04 s at 48000 Hz is 1920 frames, so a value above 1900 means
  // almost the whole gap is still ahead.
  EXPECT_GT(M(h).MuteGapRemaining(), 1900);  // 0.04 s at 48 kHz
}

TEST(PresetActions, ARefusedLoadChangesNothingAndTheChordSoundsOn) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  // Truncated JSON triggers the parse refusal, and a valid document of kind "tone" triggers the
  // not-a-patch refusal.
  WriteText(Root() / "Broken.mvp", "{\"format\": ");
  WriteText(Root() / "Tone.mvp", R"({"format":"com.morva7.patch","kind":"tone","patch":{}})");
  h.SetParamFromUI(29, 0.3);
  // A chord held and rendered for 40 blocks, so sound is already flowing before the refused loads.
  for (int note : {60, 64, 67}) h.PushMidi(MidiMsg::NoteOn(0, note, 100));
  h.RenderBlocks(40);
  const std::vector<double> before = AllNormalized(h);

  const std::string root = PathToUtf8(Root());
  // Escaping, absolute and empty paths share one fixed message, while open and parse failures name
  // the full path tried.
  const std::pair<std::string, std::string> refusals[] = {
      {"../x.mvp", "Invalid patch path"},
      {"a/../x.mvp", "Invalid patch path"},
      {"/etc/passwd", "Invalid patch path"},
      {"", "Invalid patch path"},
      {"missing.mvp", "Failed to open file: " + root + "/missing.mvp"},
      {"Broken.mvp", "Failed to parse JSON: " + root + "/Broken.mvp"},
      {"Tone.mvp", "Not a Morva-7 patch file"},
  };
  for (const auto& [path, message] : refusals) {
    EXPECT_EQ(LoadPatch(h, path),
              (json{{"operation", "loadPatch"}, {"status", "error"}, {"message", message}}));
    // loadTone applies the same path checks and gives the same messages as loadPatch.
    EXPECT_EQ(Action(h, json{{"operation", "loadTone"}, {"slot", "lower"}, {"path", path}})["message"],
              message);
  }
  // A refused load must not start a mute gap, or the held chord would drop out.
  EXPECT_EQ(M(h).MuteGapRemaining(), 0);
  EXPECT_EQ(AllNormalized(h), before);
  h.ClearOutput();
  h.RenderBlocks(40);
  // Every 64-frame block of the next 40 must carry sound, so nothing was reset by the refusals.
  for (int b = 0; b < 40; ++b) EXPECT_GT(Rms(h.Output(0), b * 64, (b + 1) * 64), 1e-3) << "block " << b;
}

TEST(PresetActions, OlderAndForeignDocumentShapesLoad) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  // The lower cutoff sits 49 indices after the upper cutoff at 29.
  const int lfo2Sync = 185, upperSyncDiv = 182, lowerSyncDiv = 184, lowerCutoff = 29 + 49, keyMode = 3;
  const int upperOctave = 6, lowerOctave = 170;

  // 74 keys, no lower keys, no tone sync keys, integers, strings, unknown keys, out of range.
  h.SetParamFromUI(upperOctave, 1.0);
  h.SetParamFromUI(lfo2Sync, 1.0);
  h.SetParamFromUI(upperSyncDiv, 1.0);
  // Reshapes the current document into an older, foreign shape: no patch sync keys, no
  // "patch.lower.*" keys, no tone A LFO sync keys, an out-of-range integer cutoff in tone B, an
  // integer key mode and extra keys.
  WritePatch(h, "Old/Legacy.mv7p", [](json& d) {
    json& p = d["patch"]["params"];
    for (const char* k :
         {"patch.lfo2Sync", "patch.lfo2SyncDiv", "patch.lower.lfo2Sync", "patch.lower.lfo2SyncDiv"})
      p.erase(k);
    // erase returns the next iterator, so the loop advances by hand only when it keeps a key.
    // rfind(prefix, 0) == 0 is a starts-with test.
    for (auto it = p.begin(); it != p.end();)
      it = it.key().rfind("patch.lower.", 0) == 0 ? p.erase(it) : std::next(it);
    d["patch"]["toneA"]["params"].erase("lfo1.sync");
    d["patch"]["toneA"]["params"].erase("lfo1.syncDiv");
    d["patch"]["toneB"]["params"]["vcf.cutoff"] = 2;
    d["patch"]["params"]["patch.keyMode"] = 1;
    d["patch"]["params"]["patch.unknown"] = 0.5;
    d["formatVersion"] = 7;
    d["createdWith"] = "anything";
  });
  // Changed after writing, so the load must bring back 1.0 from the file.
  h.SetParamFromUI(upperOctave, 0.0);
  const json reply = LoadPatch(h, "Old/Legacy.mv7p");
  ASSERT_EQ(reply["status"], "ok") << reply.dump();
  EXPECT_EQ(reply["fileRef"], (json{{"name", "Legacy"}, {"path", "Old/Legacy.mv7p"}}));
  EXPECT_EQ(Norm(h, upperOctave), 1.0);
  EXPECT_EQ(Norm(h, lowerOctave), 1.0);  // copied from the upper part
  EXPECT_EQ(reply["values"][std::to_string(lowerOctave)], 1.0);
  EXPECT_EQ(Norm(h, lfo2Sync), h.Api().ParamAt(lfo2Sync)->DefaultValue(true));
  EXPECT_EQ(Norm(h, upperSyncDiv), h.Api().ParamAt(upperSyncDiv)->DefaultValue(true));
  EXPECT_EQ(Norm(h, lowerCutoff), 1.0);  // clamped
  EXPECT_EQ(Norm(h, keyMode), 1.0);      // Dual from an integer

  // A string leaves its parameter alone; no "toneB" keeps the lower tone but resets its sync.
  h.SetParamFromUI(lowerCutoff, 0.2);
  h.SetParamFromUI(lowerSyncDiv, 1.0);
  // This drops tone B entirely and gives the key mode as a string.
  WritePatch(h, "NoToneB.mvp", [](json& d) {
    d["patch"].erase("toneB");
    d["patch"]["params"]["patch.keyMode"] = "0.5";
  });
  // The key mode is set to 0 after writing, so a value other than 0 after the load would mean the
  // string was applied.
  h.SetParamFromUI(keyMode, 0.0);
  ASSERT_EQ(LoadPatch(h, "NoToneB.mvp")["status"], "ok");
  EXPECT_EQ(Norm(h, keyMode), 0.0);
  // The kept cutoff must be consistent between its plain and normalized forms and still be 0.2.
  EXPECT_EQ(Norm(h, lowerCutoff),
            h.Api().ParamAt(lowerCutoff)->NormalizeValue(h.Api().ParamAt(lowerCutoff)->Value()));
  EXPECT_NEAR(Norm(h, lowerCutoff), 0.2, 1e-12);
  EXPECT_EQ(Norm(h, lowerSyncDiv), h.Api().ParamAt(lowerSyncDiv)->DefaultValue(true));
}

// A reverb in slot 1 ringing after a chord; then a load. Returns the level well after the gap.
double TailAfterLoad(bool locked) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  const int type = SlotTypeIndex(0);
  // The type is set as a plain enumerator value, converted through the parameter's own
  // NormalizeValue.
  h.SetParamFromUI(type, h.Api().ParamAt(type)->NormalizeValue(static_cast<double>(dsp::EffectType::Reverb)));
  h.SetParamFromUI(SlotValueIndex(0, 2), 1.0);  // the longest decay
  h.SetParamFromUI(SlotValueIndex(0, 7), 1.0);  // all wet
  // The lock decides whether a patch load may replace the effect slots.
  h.SetParamFromUI(EffectChainLock, locked ? 1.0 : 0.0);
  // Called so that the slot changes have been handed over before the document is written and the
  // chord is played.
  M(h).HandOver().WaitUntilServed();
  WritePatch(h, "Same.mvp");
  for (int note : {60, 64, 67}) h.PushMidi(MidiMsg::NoteOn(0, note, 127));
  // 150 blocks of 64 frames is 9600 frames, 0.2 s at 48 kHz; the following 400 blocks are about
  // 0.53 s.
  h.RenderBlocks(150);
  for (int note : {60, 64, 67}) h.PushMidi(MidiMsg::NoteOff(0, note));
  h.RenderBlocks(400);  // the voices' release is over; the reverb rings on
  // Locked: Init's empty slots do not apply, the reverb stays. Unlocked: the same reverb is
  // loaded again, and its tail is cleared inside the gap.
  EXPECT_EQ(LoadPatch(h, locked ? "builtin:init" : "Same.mvp")["status"], "ok");
  h.ClearOutput();
  h.RenderBlocks(60);
  // In both cases slot 1 still holds a reverb, so any difference in level comes from the tail
  // alone.
  EXPECT_EQ(h.Api().ParamAt(type)->Value(), static_cast<double>(dsp::EffectType::Reverb));
  // Frames 2560 to 3840 start about 53 ms after the load, past the 40 ms gap.
  return Rms(h.Output(0), 40 * 64, 60 * 64);
}

TEST(PresetActions, TheEffectLockKeepsTheSlotsAndTheirTailUnlockedTheTailIsCleared) {
  const double locked = TailAfterLoad(true);
  const double unlocked = TailAfterLoad(false);
  EXPECT_GT(locked, 1e-4);
  // The locked tail must still be audible above 1e-4 RMS, and the unlocked level must be under a
  // hundredth of it.
  EXPECT_LT(unlocked, locked * 0.01);
}

TEST(PresetActions, ALowerToneFromAnUpperToneSilencesOnlyTheLowerPart) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  h.SetParamFromUI(3, 1.0);    // Dual: every note in both parts
  h.SetParamFromUI(29, 0.25);  // the upper cutoff the lower part will take
  WritePatch(h, "Keys/EP.mvp");
  // The file holds an upper cutoff of 0.25, and the live one is moved to 0.75 so the two can be
  // told apart.
  h.SetParamFromUI(29, 0.75);
  // In Dual mode both notes are held by both parts, which lets the test show that only the lower
  // part is released.
  for (int note : {60, 64}) h.PushMidi(MidiMsg::NoteOn(0, note, 100));
  h.RenderBlocks(4);
  ASSERT_EQ(M(h).Upper().CountHeldNotes(), 2);
  ASSERT_EQ(M(h).Lower().CountHeldNotes(), 2);

  // source "upper" takes the file's upper tone into the lower slot.
  const json reply = Action(
      h, json{{"operation", "loadTone"}, {"slot", "lower"}, {"source", "upper"}, {"path", "Keys/EP.mvp"}});
  EXPECT_EQ(reply["slot"], "lower");
  EXPECT_EQ(reply["fileRef"],
            (json{{"isEmbedded", true}, {"name", "EP"}, {"path", "embedded:Keys/EP.mvp#upper"}}));
  EXPECT_NEAR(Norm(h, 29 + 49), 0.25, 1e-12);
  EXPECT_EQ(Norm(h, 29), 0.75);
  // A tone load reports 51 values, far fewer than the 180 or more of a full patch load.
  EXPECT_EQ(reply["values"].size(), 51u);
  // 0.02 s at 48 kHz is 960 frames, half of the patch-load gap.
  EXPECT_GT(M(h).MuteGapRemaining(), 900);  // 0.02 s
  // 20 blocks is 1280 frames, beyond the 960-frame gap: the upper notes still sound and the lower
  // ones have been dropped.
  h.RenderBlocks(20);
  EXPECT_EQ(M(h).Upper().CountHeldNotes(), 2);
  EXPECT_EQ(M(h).Lower().CountHeldNotes(), 0);
}

TEST(PresetActions, SavingWritesTheChosenFileAndNeverAnotherUnasked) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  // The answer has no extension; the save appends ".mvp", and the reply names the file by its
  // stem.
  h.Dialogs().QueueFileAnswer(Root() / "My Pad");
  h.TakeScripts();
  // Called directly because this operation sends two messages, a result and a library.
  M(h).HandlePresetAction(R"({"operation":"savePatch","defaultName":"Pad"})");
  PageReplies r = TakeReplies(h);
  ASSERT_EQ(r.results.size(), 1u);
  EXPECT_EQ(r.results[0], (json{{"operation", "savePatch"},
                                {"status", "ok"},
                                {"fileRef", {{"name", "My Pad"}, {"path", "My Pad.mvp"}}}}));
  ASSERT_EQ(r.libraries.size(), 1u);  // after the reply
  // The dialog was offered defaultName plus ".mvp", opening in the preset root.
  EXPECT_EQ(h.Dialogs().FileRequests().back().fileName, "Pad.mvp");
  EXPECT_EQ(h.Dialogs().FileRequests().back().initialFolder, Root());
  // The written file equals a fresh document of the parameters, which have not changed since the
  // save.
  EXPECT_EQ(json::parse(ReadText(Root() / "My Pad.mvp")), presets::BuildPatchDocument(h.Api()));

  // "My Pad.v2" would become the existing "My Pad.mvp": refused, the file kept.
  const std::string old = ReadText(Root() / "My Pad.mvp");
  // The cutoff is changed so that a save that wrote anyway would alter the file's contents.
  h.SetParamFromUI(29, 0.1);
  // ForcePresetExtension turns ".v2" into ".mvp", so this target collides with the file saved
  // above.
  h.Dialogs().QueueFileAnswer(Root() / "My Pad.v2");
  const json refused = Action(h, R"({"operation":"savePatch"})");
  EXPECT_EQ(refused["status"], "error");
  EXPECT_EQ(refused["message"], "A different file already exists: " + PathToUtf8(Root() / "My Pad.mvp"));
  EXPECT_EQ(ReadText(Root() / "My Pad.mvp"), old);

  // A failed write keeps the old file: here the target is a folder.
  fs::create_directories(Root() / "Dir.mvp");
  h.Dialogs().QueueFileAnswer(Root() / "Dir.mvp");
  EXPECT_EQ(Action(h, R"({"operation":"savePatch"})")["status"], "error");
  EXPECT_TRUE(fs::is_directory(Root() / "Dir.mvp"));

  // Outside the library: a full path, marked external.
  const fs::path outside = MakeTempDir("elsewhere") / "Out.mvp";
  h.Dialogs().QueueFileAnswer(outside);
  EXPECT_EQ(Action(h, R"({"operation":"savePatch"})")["fileRef"],
            (json{{"name", "Out"}, {"path", outside.string()}, {"isExternal", true}}));
}

// "\\" is a plain character of a name here: a patch saved as "AC\\DC" is listed under that name
// and loads itself, never a file "DC.mvp" in a folder "AC"; a folder named so stays loadable.
TEST(PresetActions, ANameWithABackslashIsSavedListedAndLoadedAsItself) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  h.SetParamFromUI(29, 0.25);
  // On this platform "\\" is no separator, so this saves one file named "AC\DC.mvp" directly in
  // the root.
  h.Dialogs().QueueFileAnswer(Root() / "AC\\DC");
  EXPECT_EQ(Action(h, R"({"operation":"savePatch"})")["fileRef"],
            (json{{"name", "AC\\DC"}, {"path", "AC\\DC.mvp"}}));
  h.SetParamFromUI(29, 0.75);
  // A real folder AC holding DC.mvp with cutoff 0.75, and a folder whose name contains a
  // backslash.
  WritePatch(h, "AC/DC.mvp");
  WritePatch(h, "Old\\Set/Lead.mvp");

  h.TakeScripts();
  M(h).HandlePresetAction(R"({"operation":"refreshLibrary"})");
  const PageReplies r = TakeReplies(h);
  ASSERT_EQ(r.libraries.size(), 1u);
  std::vector<std::string> paths;
  for (const json& e : r.libraries[0]["patches"]) paths.push_back(e["path"]);
  for (const char* listed : {"AC\\DC.mvp", "AC/DC.mvp", "Old\\Set/Lead.mvp"})
    EXPECT_NE(std::find(paths.begin(), paths.end(), listed), paths.end()) << listed;

  // Each load must pick its own file: 0.25 from the backslash name and 0.75 from the nested one.
  EXPECT_EQ(LoadPatch(h, "AC\\DC.mvp")["status"], "ok");
  EXPECT_DOUBLE_EQ(Norm(h, 29), 0.25);
  EXPECT_EQ(LoadPatch(h, "AC/DC.mvp")["status"], "ok");
  EXPECT_DOUBLE_EQ(Norm(h, 29), 0.75);
  EXPECT_EQ(LoadPatch(h, "Old\\Set/Lead.mvp")["status"], "ok");
}

TEST(PresetActions, ReadingDocumentsAnswersEachStringPathInOrder) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  // Four leading entries: the built-in, a number that is no path, a missing file and an escaping
  // path.
  json paths = json::array({"builtin:init", 5, "missing.mvp", "../escape.mvp"});
  for (int i = 0; i < 100; ++i) {
    // Each file carries its own tune value i/100, so the order of the answers can be checked entry
    // by entry.
    WritePatch(h, "Many/P" + std::to_string(i) + ".mvp",
               [i](json& d) { d["patch"]["params"]["patch.tune"] = i / 100.0; });
    paths.push_back("Many/P" + std::to_string(i) + ".mvp");
  }
  const json reply = Action(h, json{{"operation", "readPatchDocuments"}, {"paths", paths}});
  const json& docs = reply["documents"];
  // 3 leading string paths plus 100 files gives 103 answers.
  ASSERT_EQ(docs.size(), 103u);  // the number is skipped
  EXPECT_EQ(docs[0]["document"], json::parse(presets::EmbeddedInitPatch));
  // Missing and refused paths are answered in place with a null document, not dropped.
  EXPECT_EQ(docs[1], (json{{"path", "missing.mvp"}, {"document", nullptr}}));
  EXPECT_EQ(docs[2], (json{{"path", "../escape.mvp"}, {"document", nullptr}}));
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(docs[3 + i]["path"], "Many/P" + std::to_string(i) + ".mvp");
    EXPECT_EQ(docs[3 + i]["document"]["patch"]["params"]["patch.tune"], i / 100.0);
  }
}

TEST(PresetActions, ImportsWriteOnlyIntoTheLibraryOrAChosenFolder) {
  PluginHarness h = MakeMorvaHarness();
  OpenAndRun(h);
  const json doc = presets::BuildPatchDocument(h.Api());
  // Two of the six entries are written: "Good", and "A/B", whose slash is removed to give AB.mvp.
  // The empty name, the tone document, the entry without a document and the bare number are
  // skipped.
  const json patches =
      json::array({{{"name", "Good"}, {"document", doc}},
                   {{"name", ""}, {"document", doc}},
                   {{"name", "A/B"}, {"document", doc}},
                   {{"name", "Tone"}, {"document", {{"format", "com.morva7.patch"}, {"kind", "tone"}}}},
                   {{"name", "NoDoc"}},
                   7});
  // A new folder under the root, which an import may write into without a choice in the dialog.
  const fs::path dump = Root() / "Dump 1";
  h.TakeScripts();
  M(h).HandlePresetAction(json{
      {"operation", "bulkImportComplete"},
      {"patchFolderPath", PathToUtf8(dump)},
      {"sourceName", "x.syx"},
      {"patches", patches}}.dump());
  PageReplies r = TakeReplies(h);
  ASSERT_EQ(r.results.size(), 1u);
  EXPECT_EQ(r.results[0], (json{{"operation", "bulkImportComplete"},
                                {"status", "ok"},
                                {"patchesWritten", 2},
                                {"patchDir", PathToUtf8(dump)}}));
  EXPECT_EQ(r.libraries.size(), 1u);
  EXPECT_TRUE(fs::exists(dump / "Good.mvp"));
  EXPECT_TRUE(fs::exists(dump / "AB.mvp"));
  // The folder holds exactly the two written files.
  EXPECT_EQ(std::distance(fs::directory_iterator(dump), fs::directory_iterator()), 2);

  // Elsewhere only after the user chose that folder in this instance's import dialog.
  const fs::path chosen = MakeTempDir("chosen");
  const json request = {
      {"operation", "bulkImportComplete"}, {"patchFolderPath", PathToUtf8(chosen)}, {"patches", patches}};
  // A folder outside the root that was not chosen is refused and stays empty.
  EXPECT_EQ(Action(h, request)["status"], "error");
  EXPECT_TRUE(fs::is_empty(chosen));
  // Root/.. lies outside the root and is refused as well.
  EXPECT_EQ(Action(h, json{{"operation", "bulkImportComplete"},
                           {"patchFolderPath", PathToUtf8(Root() / "..")},
                           {"patches", patches}})["status"],
            "error");
  // Recording the folder as chosen makes the same request succeed.
  M(h).RecordImportFolder(chosen);
  EXPECT_EQ(Action(h, request)["patchesWritten"], 2);
}

}  // namespace
}  // namespace mv7::test
