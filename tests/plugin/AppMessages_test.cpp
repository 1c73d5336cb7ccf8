// The page's application messages through the whole plug-in object, headless: resize requests
// with their limits on both paths (a sized parent window and a host), the bank state's limits,
// the web-address and manual checks, learn requests, the clipboard and forwarded keys, the
// preferences, unknown tags, and the initial state byte for byte in its order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "EditorRig.h"
#include "common/TestEnv.h"
#include "params/ParamId.h"

namespace mv7::test {
namespace {

// Packs width and then height into the 8-byte ResizeEditor payload (tag 100) by copying each int's
// 4 bytes in the machine's byte order.
std::string Le32Pair(int w, int h) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &w, 4);
  std::memcpy(s.data() + 4, &h, 4);
  return s;
}

// Decodes every message in the scripts and keeps those with the given tag, in their original
// order.
std::vector<PageMessage> Tagged(const std::vector<std::string>& scripts, int tag) {
  std::vector<PageMessage> out;
  for (const PageMessage& m : MessagesIn(scripts))
    if (m.msgTag == tag) out.push_back(m);
  return out;
}

TEST(AppMessages, ResizeEditorClampsToTheLimitsOnBothPaths) {
  struct Case {
    int w, h;
    bool expanded;
    int ew, eh;
  };
  // 800x600 is raised to the 910x650 minimum (1000 high once tones are expanded), 200000 is
  // lowered to the 100000 maximum, and 1300x900 lies inside and passes unchanged.
  const Case cases[] = {{800, 600, false, 910, 650},
                        {800, 600, true, 910, 1000},
                        {200000, 200000, false, 100000, 100000},
                        {1300, 900, false, 1300, 900}};
  for (const Case& c : cases) {
    // A host sizes the editor.
    PluginHarness h = MakeRigHarness();
    h.OpenEditor();
    // The bank state (tag 200) with expandedTones is sent before the resize, so the raised minimum
    // height is already in force.
    if (c.expanded) Send(h, 200, R"({"expandedTones":true})");
    EXPECT_TRUE(Send(h, 100, Le32Pair(c.w, c.h)));
    // With no parent window, the request goes to the host exactly once.
    ASSERT_EQ(Rig(h).hostResizes.size(), 1u);
    EXPECT_EQ(Rig(h).hostResizes[0], std::make_pair(c.ew, c.eh)) << c.w << "x" << c.h;

    // The standalone window at 1.5: the client area becomes the request times the scale.
    FakeEditorParent parent;
    parent.mScale = 1.5f;
    PluginHarness a = MakeRigHarness(&parent);
    a.OpenEditor();
    if (c.expanded) Send(a, 200, R"({"expandedTones":true})");
    EXPECT_TRUE(Send(a, 100, Le32Pair(c.w, c.h)));
    EXPECT_EQ(Rig(a).EditorWidth(), c.ew);
    EXPECT_EQ(Rig(a).EditorHeight(), c.eh);
    ASSERT_FALSE(parent.mResizes.empty());
    // The parent gets the request times its scale, rounded half up: 910 * 1.5 + 0.5 = 1365.5
    // truncates to 1365, and 650 gives 975.
    EXPECT_EQ(parent.mResizes.back(), std::make_pair(int(c.ew * 1.5 + 0.5), int(c.eh * 1.5 + 0.5)));
    // With a parent window the host is never asked.
    EXPECT_TRUE(Rig(a).hostResizes.empty());
    EXPECT_TRUE(Rig(a).EditorWindowState().Watching());
  }
}

TEST(AppMessages, ResizeEditorEqualToTheEditorOrShortDoesNothing) {
  PluginHarness h = MakeRigHarness();
  h.OpenEditor();
  const std::size_t mark = LogMark();
  // A request equal to the current size asks nobody and leaves the window state not watching.
  EXPECT_TRUE(Send(h, 100, Le32Pair(Rig(h).EditorWidth(), Rig(h).EditorHeight())));
  EXPECT_TRUE(Rig(h).hostResizes.empty());
  EXPECT_FALSE(Rig(h).EditorWindowState().Watching());

  // Any payload other than 8 bytes is refused with false and logged with its size; here 7 and 0.
  EXPECT_FALSE(Send(h, 100, std::string(7, '\x01')));
  EXPECT_FALSE(Send(h, 100, ""));
  EXPECT_TRUE(Rig(h).hostResizes.empty());
  const std::string log = LogSince(mark);
  EXPECT_NE(log.find("OnMessage[ResizeEditor]: bad payload (size=7)"), std::string::npos) << log;
  EXPECT_NE(log.find("OnMessage[ResizeEditor]: bad payload (size=0)"), std::string::npos) << log;
}

TEST(AppMessages, BankStateMovesTheLimitsAndAnEmptyOneClearsIt) {
  FakeEditorParent parent;
  PluginHarness h = MakeRigHarness(&parent);
  h.OpenEditor();
  // The parent's minimum starts at 650; expanded tones raise it to 1000 on both the rig and the
  // window, while the current height of 760 stays.
  EXPECT_EQ(parent.mMinHeight, 650);
  EXPECT_TRUE(Send(h, 200, R"({"expandedTones":true,"view":"bank"})"));
  EXPECT_EQ(Rig(h).MinHeight(), 1000);
  EXPECT_EQ(parent.mMinHeight, 1000);  // the window's own minimum follows
  EXPECT_EQ(Rig(h).EditorHeight(), 760) << "the current size stays";
  EXPECT_TRUE(h.TakeScripts().empty()) << "nothing is sent back";

  // An empty bank state clears the text and restores the 650 minimum; the next initial state then
  // skips tag 201 and logs why.
  EXPECT_TRUE(Send(h, 200, ""));
  EXPECT_EQ(Rig(h).BankStateText(), "");
  EXPECT_EQ(Rig(h).MinHeight(), 650);
  EXPECT_EQ(parent.mMinHeight, 650);
  const std::size_t mark = LogMark();
  Rig(h).SendInitialState();
  EXPECT_NE(LogSince(mark).find("BankStateRestore skipped (empty)"), std::string::npos);
  EXPECT_TRUE(Tagged(h.TakeScripts(), 201).empty());
}

TEST(AppMessages, OnlyWebAddressesAreOpened) {
  PluginHarness h = MakeRigHarness();
  platform::DesktopFake desktop;
  Rig(h).SetDesktop(&desktop);
  const std::size_t mark = LogMark();
  // Uppercase scheme, ftp, "http:/" with no host, file, a leading space and javascript are all
  // refused; each is accepted as a message (true) but logged, six in total.
  for (const char* refused : {"HTTPS://example.com", "ftp://example.com/a", "http:/", "file:///etc/passwd",
                              " https://x", "javascript:alert(1)"}) {
    EXPECT_TRUE(Send(h, 206, refused));
  }
  EXPECT_TRUE(desktop.Opened().empty());
  EXPECT_EQ(Count(LogSince(mark), "OnMessage[OpenUrl]: rejected non-http(s) url"), 6);
  Send(h, 206, "https://example.com/m");
  Send(h, 206, "http://a");
  // An empty address is accepted but opens nothing, so only the two web addresses reach the
  // desktop.
  EXPECT_TRUE(Send(h, 206, ""));
  EXPECT_EQ(desktop.Opened(), (std::vector<std::string>{"https://example.com/m", "http://a"}));
}

TEST(AppMessages, ManualInTheChosenLanguageIsOpenedFromTheFirstFolderThatHasIt) {
  const auto data = MakeTempDir("data");
  // The manual is looked for under each data directory's doc/Morva-7 and then in
  // ~/Documents/Morva-7; the relative entry in XDG_DATA_DIRS is skipped.
  const auto docs = std::filesystem::path(std::getenv("HOME")) / "Documents" / "Morva-7";
  std::filesystem::create_directories(data / "doc" / "Morva-7");
  std::filesystem::create_directories(docs);
  std::ofstream(data / "doc" / "Morva-7" / "Morva-7-Manual-ja.pdf") << "%PDF";
  std::ofstream(docs / "Morva-7-Manual-en.pdf") << "%PDF";
  ::setenv("XDG_DATA_DIRS", ("relative/skipped:" + data.string()).c_str(), 1);

  PluginHarness h = MakeRigHarness();
  platform::DesktopFake desktop;
  Rig(h).SetDesktop(&desktop);
  h.OpenEditor();
  h.TakeScripts();
  // "jab" opens the Japanese manual from the data directory, while "JA", "j" and "" each open the
  // English one from Documents.
  for (const char* payload : {"jab", "JA", "j", ""}) EXPECT_TRUE(Send(h, 221, payload));
  ASSERT_EQ(desktop.Opened().size(), 4u);
  EXPECT_EQ(desktop.Opened()[0], "file://" + (data / "doc/Morva-7/Morva-7-Manual-ja.pdf").string());
  for (int i = 1; i < 4; ++i)
    EXPECT_EQ(desktop.Opened()[i], "file://" + (docs / "Morva-7-Manual-en.pdf").string());

  EXPECT_TRUE(Tagged(h.TakeScripts(), 203).empty());  // an opened manual needs no answer

  // A manual no application opened, and one that is not there, are both told to the page.
  desktop.SetAnswer(false);
  Send(h, 221, "ja");
  std::filesystem::remove(docs / "Morva-7-Manual-en.pdf");
  const std::size_t mark = LogMark();
  Send(h, 221, "en");
  EXPECT_EQ(desktop.Opened().size(), 5u);
  EXPECT_NE(LogSince(mark).find("OnMessage[OpenManualPdf]: manual PDF not found (Morva-7-Manual-en.pdf)"),
            std::string::npos);
  // Both failures are answered with tag 203: the first with reason noOpener and the full path, the
  // second with notFound and only the file name.
  const auto replies = Tagged(h.TakeScripts(), 203);
  ASSERT_EQ(replies.size(), 2u);
  for (const auto& reply : replies) {
    const auto result = nlohmann::json::parse(reply.Text());
    EXPECT_EQ(result["operation"], "openManualPdf");
    EXPECT_EQ(result["status"], "error");
  }
  EXPECT_NE(replies[0].Text().find("could not be opened"), std::string::npos) << replies[0].Text();
  EXPECT_NE(replies[1].Text().find("Morva-7-Manual-en.pdf was not found"), std::string::npos)
      << replies[1].Text();
  // The reason and the path let the page say it in its own language.
  const auto opener = nlohmann::json::parse(replies[0].Text());
  EXPECT_EQ(opener["reason"], "noOpener");
  EXPECT_EQ(opener["path"], (data / "doc/Morva-7/Morva-7-Manual-ja.pdf").string());
  const auto missing = nlohmann::json::parse(replies[1].Text());
  EXPECT_EQ(missing["reason"], "notFound");
  EXPECT_EQ(missing["path"], "Morva-7-Manual-en.pdf");
}

TEST(AppMessages, LearnRequestsThatAssignNothingStillClearTheTargetAndAnswer) {
  PluginHarness h = MakeRigHarness();
  h.OpenEditor();
  // Neither assignment leaves a CC cache entry, yet each clears the learn target to -1 and is
  // answered once with tag 219.
  for (const char* payload :
       {R"({"op":"assign","paramIdx":17,"cc":5})", R"({"op":"assign","paramIdx":20,"cc":128})"}) {
    Rig(h).SetMidiLearnTarget(20);
    EXPECT_TRUE(Send(h, 218, payload));
    EXPECT_EQ(Rig(h).MidiLearnTarget(), -1) << payload;
    EXPECT_EQ(Rig(h).CcCacheEntry(17), -1);
    EXPECT_EQ(Rig(h).CcCacheEntry(20), -1);
    EXPECT_EQ(Tagged(h.TakeScripts(), 219).size(), 1u) << payload;
  }
  Rig(h).SetMidiLearnTarget(20);
  // An op that is not a string, text that is not JSON, and an empty payload are all accepted, but
  // they keep target 20 and send no answer.
  EXPECT_TRUE(Send(h, 218, R"({"op":5})"));
  EXPECT_TRUE(Send(h, 218, "not json"));
  EXPECT_TRUE(Send(h, 218, ""));
  EXPECT_EQ(Rig(h).MidiLearnTarget(), 20);
  EXPECT_TRUE(h.TakeScripts().empty());
}

TEST(AppMessages, TagsOutsideTheTableAreRefused) {
  PluginHarness h = MakeRigHarness();
  h.OpenEditor();
  // Tags next to valid ones (99, 101, 199) are refused, and so is 207, which the plug-in sends but
  // does not accept from the page.
  for (int tag : {150, 99, 101, 199, 213, 214, 224, -1, 207}) {
    EXPECT_FALSE(Send(h, tag, "{}")) << tag;
  }
  EXPECT_TRUE(h.TakeScripts().empty());
  EXPECT_TRUE(Send(h, 210, ""));  // the port list: the link's own answer
  EXPECT_TRUE(Send(h, 209, ""));
  EXPECT_TRUE(Send(h, 202, R"({"operation":"list"})"));
}

TEST(AppMessages, EmptyPresetActionIsAnsweredWithAnError) {
  PluginHarness h = MakeRigHarness();
  h.OpenEditor();
  // An empty preset action gets one error reply with operation "unknown"; its keys appear in
  // sorted order.
  EXPECT_TRUE(Send(h, 202, ""));
  const auto replies = Tagged(h.TakeScripts(), 203);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].Text(),
            R"({"message":"Preset action payload is empty","operation":"unknown","status":"error"})");
}

TEST(AppMessages, ClipboardWritesAndEveryReadGetsOneAnswer) {
  PluginHarness h = MakeRigHarness();
  h.OpenEditor();
  platform::DesktopFake desktop;
  Rig(h).SetDesktop(&desktop);
  // The payload is UTF-8 text and is written to the clipboard unchanged.
  EXPECT_TRUE(Send(h, 215, "\xC3\x84\xE2\x82\xAC"));  // A-umlaut, euro sign
  EXPECT_EQ(desktop.Clipboard(), std::optional<std::string>("\xC3\x84\xE2\x82\xAC"));
  EXPECT_TRUE(Send(h, 215, ""));  // nothing: the clipboard keeps its text
  EXPECT_EQ(desktop.Clipboard(), std::optional<std::string>("\xC3\x84\xE2\x82\xAC"));

  // Reads wait until the desktop answers; each of the two pending reads then gets its own tag 217
  // reply.
  EXPECT_TRUE(Send(h, 216, ""));
  EXPECT_TRUE(Send(h, 216, ""));
  EXPECT_EQ(desktop.WaitingClipboardReads(), 2);
  desktop.AnswerClipboardReads();
  auto answers = Tagged(h.TakeScripts(), 217);
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].Text(), "\xC3\x84\xE2\x82\xAC");

  // Clipboard content without text is answered with empty data and an announced length of 0, not
  // left unanswered.
  desktop.SetClipboard(std::nullopt);  // a picture: no text
  Send(h, 216, "");
  desktop.AnswerClipboardReads();
  answers = Tagged(h.TakeScripts(), 217);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].data.empty());
  EXPECT_EQ(answers[0].announcedLength, 0);
}

TEST(AppMessages, ClipboardAnswerAfterTheObjectWentIsDropped) {
  // The desktop outlives the harness, so its pending read is answered only after the plug-in
  // object is gone; it must be dropped, leaving nothing waiting.
  platform::DesktopFake desktop;
  {
    PluginHarness h = MakeRigHarness();
    h.OpenEditor();
    Rig(h).SetDesktop(&desktop);
    Send(h, 216, "");
  }
  desktop.AnswerClipboardReads();  // must not reach the destroyed object
  EXPECT_EQ(desktop.WaitingClipboardReads(), 0);
}

TEST(AppMessages, ForwardedKeysArePostedToTheEditorsWindow) {
  PluginHarness h = MakeRigHarness();
  platform::DesktopFake desktop;
  Rig(h).SetDesktop(&desktop);
  // No editor open: nothing posted.
  Send(h, 212, R"({"type":"keydown","code":"KeyS","keyCode":83})");
  EXPECT_TRUE(desktop.Keys().empty());

  h.OpenEditor();
  const std::size_t mark = LogMark();
  // ControlLeft (keyCode 17) is posted as virtual key 162; KeyS keeps 83 and goes to the editor's
  // parent window, and the ArrowLeft key-up keeps 37 with the extended flag.
  Send(h, 212, R"({"type":"keydown","code":"ControlLeft","keyCode":17,"ctrlKey":true})");
  Send(h, 212, R"({"type":"keydown","code":"KeyS","keyCode":83,"ctrlKey":true})");
  Send(h, 212, R"({"type":"keyup","code":"ArrowLeft","keyCode":37})");
  // F25 has no key code, keypress is not a handled type, mistyped fields and broken JSON are
  // dropped, so only three keys are posted.
  Send(h, 212, R"({"type":"keydown","code":"F25"})");                   // no virtual key
  Send(h, 212, R"({"type":"keypress","code":"KeyA","keyCode":65})");    // another type
  Send(h, 212, R"({"type":"keydown","code":"KeyA","keyCode":"65"})");   // mistyped: ignored
  Send(h, 212, R"({"type":"keydown","code":"KeyA","ctrlKey":"yes"})");  // mistyped: ignored
  Send(h, 212, "[");
  ASSERT_EQ(desktop.Keys().size(), 3u);
  EXPECT_EQ(desktop.Keys()[0].key.virtualKey, 162);
  EXPECT_EQ(desktop.Keys()[1].key.virtualKey, 83);
  EXPECT_TRUE(desktop.Keys()[1].key.down);
  EXPECT_EQ(desktop.Keys()[1].window, Rig(h).ParentWindow());
  EXPECT_EQ(desktop.Keys()[2].key.virtualKey, 37);
  EXPECT_FALSE(desktop.Keys()[2].key.down);
  EXPECT_TRUE(desktop.Keys()[2].key.extended);
  const std::string log = LogSince(mark);
  EXPECT_NE(log.find("KeyFwd: host=-1 mode=send code=KeyS"), std::string::npos) << log;
  EXPECT_EQ(Count(log, "KeyFwd: "), 3) << log;  // the key-downs that parsed
}

// With LC_ALL and LC_MESSAGES cleared, LANG decides the default language "ja"; the knob mode
// defaults to 2 and no file exists yet.
TEST(AppMessages, PreferencesAreKeptWrittenAndSetTheKnobMode) {
  ::setenv("LANG", "ja_JP.UTF-8", 1);
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  PluginHarness h = MakeRigHarness();
  const auto file = editor::UIPrefs::FilePath();
  EXPECT_EQ(Rig(h).UIPrefsText(), R"({"lang":"ja"})");
  EXPECT_EQ(Rig(h).KnobModeSetting(), 2);
  EXPECT_FALSE(std::filesystem::exists(file)) << "nothing is written before the page sends its own";

  EXPECT_TRUE(Send(h, 205, R"({"lang":"en","knobMode":"pickup"})"));
  // The file is written pretty-printed with two-space indents and sorted keys; "pickup" maps to 1
  // and "jump" to 0.
  EXPECT_EQ(ReadFileText(file), "{\n  \"knobMode\": \"pickup\",\n  \"lang\": \"en\"\n}\n");
  EXPECT_EQ(Rig(h).KnobModeSetting(), 1);
  Send(h, 205, R"({"knobMode":"jump"})");
  EXPECT_EQ(Rig(h).KnobModeSetting(), 0);
  // The match is case-sensitive: "Jump" gives the default 2, and each payload replaces the whole
  // preferences, so "lang" is gone.
  Send(h, 205, R"({"knobMode":"Jump"})");
  EXPECT_EQ(Rig(h).KnobModeSetting(), 2);

  const std::size_t mark = LogMark();
  // A JSON array is not an object: it is logged with its 5-byte length and the preferences stay as
  // they were.
  Send(h, 205, "[1,2]");
  EXPECT_NE(LogSince(mark).find("UIPrefs: ignoring malformed payload (5 bytes)"), std::string::npos);
  EXPECT_EQ(Rig(h).UIPrefsText(), R"({"knobMode":"Jump"})");

  h.OpenEditor();
  // An empty payload clears the preferences in memory and restores mode 2 but leaves the file; the
  // next initial state then sends no tag 205.
  EXPECT_TRUE(Send(h, 205, ""));
  EXPECT_EQ(Rig(h).UIPrefsText(), "");
  EXPECT_EQ(Rig(h).KnobModeSetting(), 2);
  EXPECT_EQ(ReadFileText(file), "{\n  \"knobMode\": \"Jump\"\n}\n") << "the file stays";
  const std::size_t mark2 = LogMark();
  Rig(h).SendInitialState();
  EXPECT_TRUE(Tagged(h.TakeScripts(), 205).empty());
  EXPECT_NE(LogSince(mark2).find("UIPrefs: no preferences file yet"), std::string::npos);
}

// The initial state is the schema (SAMFD with -1), one SPVFD per parameter in index order, then
// tags 211, 207, 201, 204, 205, 208 and 219, and finally the viewport probe.
TEST(AppMessages, InitialStateInItsOrderByteForByte) {
  PluginHarness h = MakeRigHarness();
  h.OpenEditor();
  Rig(h).SetBankStateText(R"({"view":"bank"})");
  // Parameter 0 is set to its maximum so that the packed values are checked against something
  // other than defaults.
  h.Api().ParamAt(0)->Set(h.Api().ParamAt(0)->MaxValue());
  const std::size_t mark = LogMark();
  ASSERT_TRUE(Send(h, 222, ""));
  const std::vector<std::string> scripts = h.TakeScripts();

  const int n = params::kNumParams;
  ASSERT_GE(scripts.size(), std::size_t(n + 6));
  EXPECT_EQ(scripts[0].rfind("SAMFD(-1, ", 0), 0u);
  for (int i = 1; i <= n; ++i)
    ASSERT_EQ(scripts[i].rfind("SPVFD(" + std::to_string(i - 1) + ", ", 0), 0u) << i;
  const auto rest = MessagesIn(std::vector<std::string>(scripts.begin() + n + 1, scripts.end()));
  ASSERT_GE(rest.size(), 4u);
  EXPECT_EQ(rest[0].msgTag, 211);
  EXPECT_EQ(rest[0].Text(), "synth");
  EXPECT_EQ(rest[1].msgTag, 207);
  // Each parameter takes 12 bytes, a 4-byte index and an 8-byte double, so 4536 bytes hold 378
  // records.
  ASSERT_EQ(rest[1].data.size(), 4536u);
  for (int i = 0; i < n; ++i) {
    std::int32_t index = 0;
    double value = 0.0;
    std::memcpy(&index, rest[1].data.data() + 12 * i, 4);
    std::memcpy(&value, rest[1].data.data() + 12 * i + 4, 8);
    ASSERT_EQ(index, i);
    ASSERT_EQ(value, h.Api().ParamAt(i)->Value()) << i;
  }
  EXPECT_EQ(rest[2].msgTag, 201);
  EXPECT_EQ(rest[2].Text(), R"({"view":"bank"})");
  ASSERT_EQ(rest.size(), 7u);
  EXPECT_EQ(rest[3].msgTag, 204);  // the library
  EXPECT_EQ(rest[4].msgTag, 205);
  EXPECT_EQ(rest[5].msgTag, 208);  // the link's ports
  EXPECT_EQ(rest[6].msgTag, 219);
  EXPECT_EQ(scripts.back().rfind("JSON.stringify({iw: window.innerWidth", 0), 0u)
      << "the viewport probe comes last";

  // Answering the viewport probe logs its result; the 15 bytes of bank state are the length of
  // {"view":"bank"}.
  h.View()->AnswerScripts(R"("{\"iw\":1180,\"rootKids\":1}")");
  const std::string log = LogSince(mark);
  EXPECT_NE(log.find("OnMessage[RequestInit]: re-sending initial state to UI"), std::string::npos);
  EXPECT_NE(log.find("BankStateRestore sent: 15 bytes"), std::string::npos);
  EXPECT_NE(log.find(R"(Viewport: {"iw":1180,"rootKids":1})"), std::string::npos) << log;
}

}  // namespace
}  // namespace mv7::test
