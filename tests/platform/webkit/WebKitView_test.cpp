// The editor's real web view (WebKitGTK) with the plug-in object on it, under an X server of
// the test's own, showing a fixture page: the page gets the schema and every value when it
// loads, a knob moves both ways, a 300 KB message arrives whole, keys reach the native side only
// outside text fields, downloads leave no file, new windows go to the desktop only for web
// addresses, nothing framed or sent elsewhere can post, and a script's result callback is let go
// when the view closes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/TestEnv.h"
#include "platform/fakes/DesktopFake.h"
#include "platform/webkit/WebKitView.h"
#include "plugin/Morva7.h"
#include "support/Logger.h"
// After the plug-in's headers: X11 defines KeyPress as a macro.
#include "platform/gtk/GtkTestKit.h"
#undef KeyPress

namespace fs = std::filesystem;
using mv7::test::PumpFor;
using mv7::test::PumpUntil;

namespace {

// The plug-in object, with what reaches the host and the key handlers written down.
class EditorPlugin final : public mv7::plugin::Morva7 {
 public:
  using Morva7::Morva7;
  void NotifyHostBeginEdit(int index) override { calls.push_back("begin " + std::to_string(index)); }
  void NotifyHostEndEdit(int index) override { calls.push_back("end " + std::to_string(index)); }
  void OnParamChangedFromUI(int index, ParamChangeSource source) override {
    if (source == ParamChangeSource::UI) calls.push_back("fromUI " + std::to_string(index));
    Morva7::OnParamChangedFromUI(index, source);
  }
  bool HandleKeyDown(const iplug::KeyPress& key) override {
    calls.push_back("keydown " + std::to_string(key.keyCode));
    return false;
  }
  bool HandleKeyUp(const iplug::KeyPress& key) override {
    calls.push_back("keyup " + std::to_string(key.keyCode));
    return false;
  }
  std::vector<std::string> calls;
};

struct WebKitEditor : mv7::test::GtkDisplayTest {
  GtkWidget* window = nullptr;
  GtkWidget* area = nullptr;
  mv7::platform::WebKitViewFactory views;
  mv7::platform::DesktopFake desktop;
  std::unique_ptr<EditorPlugin> plugin;

  void SetUp() override {
    GtkDisplayTest::SetUp();
    if (HasFatalFailure()) return;
    ::setenv("MV7_EDITOR_PAGE", MV7_WEBKIT_FIXTURES "/bridge.html", 1);
    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    area = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window), area);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 500);
    gtk_widget_show_all(window);
    plugin = std::make_unique<EditorPlugin>(iplug::InstanceInfo{nullptr, &views, &desktop});
    plugin->OpenWindow(area);
    ASSERT_TRUE(PumpUntil([&] { return Eval("state.spvfd") == "378"; }, 60000)) << "the page never loaded";
  }
  void TearDown() override {
    plugin.reset();
    if (window) gtk_widget_destroy(window);
    PumpFor(50);
  }

  // The JSON of a script's result in the page ("" when none came within the time).
  std::string Eval(const std::string& script, int timeoutMs = 5000) {
    auto result = std::make_shared<std::optional<std::string>>();
    plugin->RunScript(script, [result](const std::string& json) { *result = json; });
    PumpUntil([&] { return result->has_value(); }, timeoutMs);
    return result->value_or("");
  }
  GtkWidget* ViewWidget() { return gtk_bin_get_child(GTK_BIN(area)); }
};

TEST_F(WebKitEditor, PageLoadAndAKnobBothWays) {
  const auto samfd = nlohmann::json::parse(Eval("state.samfd"));
  const auto schema = std::find_if(samfd.begin(), samfd.end(), [](const auto& r) { return r["tag"] == -1; });
  ASSERT_NE(schema, samfd.end()) << samfd.dump();
  EXPECT_EQ((*schema)["id"], "params");
  EXPECT_EQ((*schema)["count"], 378);

  plugin->calls.clear();
  // 14: a continuous parameter (aftertouch sensitivity).
  Eval(
      "IPlugSendMsg({msg:'BPCFUI',paramIdx:14}); IPlugSendMsg({msg:'SPVFUI',paramIdx:14,value:0.25});"
      "IPlugSendMsg({msg:'EPCFUI',paramIdx:14}); 1");
  ASSERT_TRUE(PumpUntil([&] { return plugin->calls.size() >= 3; }));
  EXPECT_EQ(plugin->calls, (std::vector<std::string>{"begin 14", "fromUI 14", "end 14"}));
  EXPECT_DOUBLE_EQ(plugin->ParamAt(14)->NormalizedValue(), 0.25);

  plugin->SendParamValueToUI(3, 0.5, true);
  EXPECT_TRUE(PumpUntil([&] { return Eval("state.last") == "[3,0.5]"; }));
}

TEST_F(WebKitEditor, AScriptResultCallbackIsLetGoWhenTheViewCloses) {
  // The callback may belong to a module unloaded once its views are gone: nothing of it may wait
  // for WebKit's late answer.
  auto token = std::make_shared<int>(0);
  bool called = false;
  plugin->RunScript("1", [token, &called](const std::string&) { called = true; });
  EXPECT_GT(token.use_count(), 1) << "the script is under way";
  plugin->CloseEditorWindow();
  EXPECT_EQ(token.use_count(), 1) << "the closed view still holds the callback";
  PumpFor(300);
  EXPECT_FALSE(called);
}

TEST_F(WebKitEditor, ALargeMessageArrivesWhole) {
  std::vector<std::uint8_t> bytes(300 * 1024);
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = std::uint8_t((i * 7919) >> 3);
    sum = (sum + std::uint64_t(bytes[i]) * (i % 251 + 1)) % 1000000007;
  }
  plugin->SendArbitraryMsgToUI(211, int(bytes.size()), bytes.data());
  // The initial state carried a short 211 (the variant) already: the large one is the last.
  const std::string big = "state.samfd.filter(r => r.tag === 211 && r.size > 1000)";
  ASSERT_TRUE(PumpUntil([&] { return Eval(big + ".length") == "1"; }, 20000));
  const auto rec = nlohmann::json::parse(Eval(big + "[0]"));
  EXPECT_EQ(rec["size"], bytes.size());
  EXPECT_EQ(rec["sum"], sum);
}

TEST_F(WebKitEditor, KeysReachTheNativeSideOnlyOutsideTextFields) {
  gtk_window_present(GTK_WINDOW(window));
  gtk_widget_grab_focus(ViewWidget());
  plugin->calls.clear();
  Eval("document.getElementById('t').focus(); 1");
  mv7::test::TypeKey(GTK_WINDOW(window), XK_a, false);
  ASSERT_TRUE(PumpUntil([&] { return Eval("document.getElementById('t').value") == "\"a\""; }))
      << "the key never reached the page";
  PumpFor(200);
  EXPECT_TRUE(plugin->calls.empty()) << plugin->calls.front();

  Eval("document.getElementById('b').focus(); 1");
  mv7::test::TypeKey(GTK_WINDOW(window), XK_a, false);
  ASSERT_TRUE(PumpUntil([&] { return plugin->calls.size() >= 2; }));
  EXPECT_EQ(plugin->calls, (std::vector<std::string>{"keydown 65", "keyup 65"}));
}

TEST_F(WebKitEditor, DownloadsLeaveNoFileAndNewWindowsGoToTheDesktop) {
  // A file the view cannot show (a download), then a link that asks to download.
  Eval("document.getElementById('dl').click(); 1");
  PumpFor(1000);
  Eval("document.getElementById('dl2').click(); 1");
  Eval(
      "window.open('https://example.org/manual'); window.open('file:///etc/passwd');"
      "window.open('morva7://morva7.example/bridge.html'); 1");
  ASSERT_TRUE(PumpUntil([&] { return !desktop.Opened().empty(); }));
  PumpFor(1500);
  EXPECT_EQ(desktop.Opened(), std::vector<std::string>{"https://example.org/manual"});
  EXPECT_EQ(Eval("location.href"), "\"morva7://morva7.example/bridge.html\"") << "still the page";
  std::ifstream log(Logger::Instance().Path());
  const std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(logText.find("WebView: download refused: application/octet-stream"), std::string::npos)
      << logText;
  for (const auto& entry : fs::recursive_directory_iterator(mv7::test::TestRoot())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name != "blob.bin" && name != "x.bin") << entry.path();
  }
}

TEST_F(WebKitEditor, NothingSentOrFramedElsewhereCanPost) {
  plugin->calls.clear();
  const std::string post = "window.webkit.messageHandlers.callback.postMessage({msg:'BPCFUI',paramIdx:";
  Eval("var f = document.createElement('iframe'); f.src = 'data:text/html,<script>" + post +
       "1})</script>'; document.body.appendChild(f);"
       "var g = document.createElement('iframe'); g.src = 'https://example.org/'; "
       "document.body.appendChild(g);"
       "location.href = 'https://example.org/elsewhere'; 1");
  PumpFor(1500);
  EXPECT_EQ(Eval("location.href"), "\"morva7://morva7.example/bridge.html\"");
  EXPECT_TRUE(plugin->calls.empty()) << plugin->calls.front();
  // The page itself still can.
  Eval("IPlugSendMsg({msg:'BPCFUI',paramIdx:2}); 1");
  EXPECT_TRUE(PumpUntil([&] { return plugin->calls == std::vector<std::string>{"begin 2"}; }));
}

TEST_F(WebKitEditor, ThePageKeepsItsAddressAndTextAndItsFolderServesBesideIt) {
  EXPECT_EQ(Eval("location.href"), "\"morva7://morva7.example/bridge.html\"");
  EXPECT_EQ(Eval("document.getElementById('word').textContent"), "\"Hüllkurve 音色\"");
  // A file named beside the page comes from its folder through the page's scheme.
  Eval(
      "window.answer = null; fetch('blob.bin').then(r => r.arrayBuffer()).then(b => { window.answer = "
      "b.byteLength; }, e => { window.answer = 'refused'; }); 1");
  ASSERT_TRUE(PumpUntil([&] { return Eval("window.answer") != "null"; }));
  EXPECT_EQ(Eval("window.answer"), std::to_string(fs::file_size(MV7_WEBKIT_FIXTURES "/blob.bin")));
}

TEST_F(WebKitEditor, ThePageFolderServesNothingOutsideIt) {
  const std::string fetch =
      "fetch('morva7://morva7.example/%2e%2e/fixtures/bridge.html').then(r => 'got ' + r.status, e => "
      "'refused')";
  // Promises resolve later: leave the answer in the page and read it back.
  Eval("window.answer = null; (" + fetch + ").then(a => { window.answer = a; }); 1");
  ASSERT_TRUE(PumpUntil([&] { return Eval("window.answer") != "null"; }));
  EXPECT_EQ(Eval("window.answer"), "\"refused\"");
}

}  // namespace
