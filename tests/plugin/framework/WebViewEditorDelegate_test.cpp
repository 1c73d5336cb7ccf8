// The web-view editor delegate over the fake web view: what the page is sent, when, and in
// which text form.
#include <gtest/gtest.h>

#include <clocale>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/fakes/DesktopFake.h"
#include "platform/fakes/FakeWebView.h"
#include "plugin/framework/IPlugAPIBase.h"
#include "support/Base64.h"

using mv7::platform::FakeWebView;
using mv7::platform::FakeWebViewFactory;
using Scripts = std::vector<std::string>;

namespace {

PluginConfig Config() {
  PluginConfig c;
  c.nParams = 3;
  c.editorWidth = 1180;
  c.editorHeight = 760;
  return c;
}

class PagePlugin : public iplug::IPlugAPIBase {
 public:
  explicit PagePlugin(FakeWebViewFactory* views)
      : IPlugAPIBase(Config(), iplug::kApiStandalone, {nullptr, views}) {
    ParamAt(0)->Define("Cutoff", 0.5, 0.0, 1.0, 0.001, "%", 0, "VCF");
    ParamAt(1)->DefineEnum("Key Mode", 0, 4, "", 0, "Patch", {"Whole", "Dual", "Split", "X"});
    ParamAt(2)->Define("Tune", 0.0, -50.0, 50.0, 0.1, "cent");
  }
  bool EditorResize(int w, int h) override {
    resizes.push_back(std::to_string(w) + "x" + std::to_string(h));
    return true;
  }
  std::vector<std::string> resizes;
};

struct Page : ::testing::Test {
  FakeWebViewFactory views;
  PagePlugin plugin{&views};
  int parent = 0;

  FakeWebView& Open() {
    plugin.OpenWindow(&parent);
    FakeWebView* view = views.Current();
    EXPECT_NE(view, nullptr);
    view->CompleteCreation();
    return *view;
  }
};

}  // namespace

TEST_F(Page, NothingReachesThePageBeforeTheViewIsReady) {
  plugin.SendParamValueToUI(0, 0.5, true);  // no view at all
  EXPECT_EQ(plugin.OpenWindow(&parent), &parent);
  EXPECT_EQ(plugin.ParentWindow(), &parent);
  FakeWebView* view = views.Current();
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->Parent(), &parent);
  plugin.SendParamValueToUI(0, 0.5, true);  // view made, not ready yet
  EXPECT_TRUE(view->Scripts().empty());
  EXPECT_EQ(view->LostScripts(), 0) << "the delegate itself holds scripts back until ready";
  view->CompleteCreation();
  plugin.SendParamValueToUI(0, 0.5, true);
  EXPECT_EQ(view->Scripts(), Scripts{"SPVFD(0, 0.500000)"});
  EXPECT_EQ(view->DocumentStartScripts().size(), 3u);
  EXPECT_EQ(view->DocumentStartScripts()[0],
            "function IPlugSendMsg(m) {window.chrome.webview.postMessage(m)};");
  EXPECT_TRUE(view->Options().opaque);
  EXPECT_FALSE(view->Options().developerTools);
}

TEST_F(Page, ScriptsWaitForAPageThatIsLoading) {
  // A script run into a half-loaded document calls receivers the page has not defined yet, and
  // its error is taken for the page's own: nothing is sent between the load and its end.
  FakeWebView& view = Open();
  plugin.LoadFile("/tmp/index.html");
  plugin.SendControlValueToUI(1, -20.0);
  EXPECT_TRUE(view.Scripts().empty());
  view.CompleteNavigation(false);  // a failed load ends the wait too
  plugin.SendControlValueToUI(1, -20.0);
  EXPECT_EQ(view.TakeScripts().size(), 1u);
  plugin.LoadHtmlText("<html></html>");
  plugin.SendControlValueToUI(1, -20.0);
  EXPECT_TRUE(view.Scripts().empty());
  view.CompleteNavigation(true);
  EXPECT_FALSE(view.TakeScripts().empty()) << "the loaded page gets the schema and the values";
  // A page that speaks before its load ends is running its scripts: it is answered.
  plugin.LoadHtmlText("<html></html>");
  view.PostFromPage(R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":""})");
  plugin.SendControlValueToUI(1, -20.0);
  EXPECT_EQ(view.TakeScripts().size(), 1u);
}

TEST_F(Page, ScriptCallsAndTheirNumberFormat) {
  FakeWebView& view = Open();
  plugin.SendParamValueToUI(1, 0.5, true);
  plugin.SendParamValueToUI(2, 25.0, false);  // a real value is normalised first
  plugin.SendParamValueToUI(3, 0.5, true);    // no such parameter: nothing
  plugin.SendControlValueToUI(0, -60.0);
  plugin.SendMidiMsgToUI(MidiMsg::NoteOn(2, 60, 127));
  const char synth[] = "synth";
  plugin.SendArbitraryMsgToUI(211, 5, synth);
  plugin.SendArbitraryMsgToUI(212, 0, nullptr);
  plugin.SendControlMsgToUI(3, 9, 5, synth);
  EXPECT_EQ(view.Scripts(), (Scripts{"SPVFD(1, 0.500000)", "SPVFD(2, 0.750000)", "SCVFD(0, -60.000000)",
                                     "SMMFD(146, 60, 127)", "SAMFD(211, 9, 'c3ludGg=')", "SAMFD(212, 0, '')",
                                     "SCMFD(3, 9, 5, 'c3ludGg=')"}));
}

TEST_F(Page, NumbersInScriptsIgnoreTheUsersLocale) {
  FakeWebView& view = Open();
  // A locale with a decimal comma, when the machine has one.
  const char* tried[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "C.UTF-8"};
  std::string previous = std::setlocale(LC_ALL, nullptr);
  for (const char* name : tried)
    if (std::setlocale(LC_ALL, name)) break;
  plugin.SendControlValueToUI(5, 0.12);
  std::setlocale(LC_ALL, previous.c_str());
  EXPECT_EQ(view.Scripts(), Scripts{"SCVFD(5, 0.120000)"});
}

TEST_F(Page, OversizedScriptIsSentWholeNeverCut) {
  FakeWebView& view = Open();
  plugin.SetMaxJSStringLength(30);
  std::string payload(60, 'x');
  plugin.SendArbitraryMsgToUI(200, static_cast<int>(payload.size()), payload.data());
  plugin.SendControlValueToUI(1, 0.5);  // fits: "SCVFD(1, 0.500000)"
  ASSERT_EQ(view.Scripts().size(), 2u);
  EXPECT_EQ(view.Scripts()[0],
            "SAMFD(200, 81, '" + Base64Encode(reinterpret_cast<const uint8_t*>(payload.data()), 60) + "')");
  EXPECT_EQ(view.Scripts()[1], "SCVFD(1, 0.500000)");
  EXPECT_EQ(plugin.OversizedScripts(), 1);
}

TEST_F(Page, PageLoadSendsTheSchemaThenEveryValue) {
  FakeWebView& view = Open();
  view.CompleteNavigation(false);  // a failed navigation sends nothing
  EXPECT_TRUE(view.Scripts().empty());
  view.CompleteNavigation(true);
  const Scripts scripts = view.Scripts();
  ASSERT_EQ(scripts.size(), 4u);
  EXPECT_EQ(scripts[1], "SPVFD(0, 0.500000)");
  EXPECT_EQ(scripts[2], "SPVFD(1, 0.000000)");
  EXPECT_EQ(scripts[3], "SPVFD(2, 0.500000)");

  // SAMFD(-1, n, 'base64 of {"id":"params","params":[...]}')
  const std::string& schema = scripts[0];
  ASSERT_EQ(schema.rfind("SAMFD(-1, ", 0), 0u) << schema;
  const std::size_t quote = schema.find('\'');
  const std::string base64 = schema.substr(quote + 1, schema.size() - quote - 3);
  EXPECT_EQ(schema.substr(10, quote - 12), std::to_string(base64.size() + 1));
  std::vector<std::uint8_t> bytes;
  ASSERT_TRUE(Base64Decode(base64, bytes));
  const auto json = nlohmann::json::parse(std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(json["id"], "params");
  ASSERT_EQ(json["params"].size(), 3u);
  EXPECT_EQ(json["params"][1]["id"], 1);
  EXPECT_EQ(json["params"][1]["name"], "Key Mode");
  EXPECT_EQ(json["params"][1]["type"], "enum");
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), R"({"id":)") << "compact, keys sorted";
}

TEST_F(Page, ViewReadyRunsTheCallback) {
  int ready = 0;
  plugin.SetViewReadyCallback([&] { ++ready; });
  Open();
  EXPECT_EQ(ready, 1);
}

TEST_F(Page, ParentResizeCoversTheParentInPhysicalPixelsAndTakesTheSize) {
  views.SetDpiScale(1.5f);  // 144 dpi
  FakeWebView& view = Open();
  plugin.OnParentWindowResize(1180, 760);
  EXPECT_EQ(view.Bounds(), (mv7::platform::PixelRect{0, 0, 1771, 1141}));
  EXPECT_TRUE(plugin.resizes.empty()) << "the parent already has the size; the host is not asked";
  views.SetDpiScale(1.0f);
  plugin.SetViewBounds(0, 0, 1180, 760, 1.0f);
  EXPECT_EQ(view.Bounds(), (mv7::platform::PixelRect{0, 0, 1181, 761}));
}

TEST_F(Page, BoundsSetBeforeTheViewExistsAreAppliedWhenItIsReady) {
  plugin.SetViewBounds(0, 0, 400, 300, 1.0f);
  plugin.OpenWindow(&parent);
  FakeWebView* view = views.Current();
  ASSERT_NE(view, nullptr);
  view->CompleteCreation();
  EXPECT_EQ(view->Bounds(), (mv7::platform::PixelRect{0, 0, 401, 301}));
}

TEST_F(Page, ClosingDropsTheViewAndReopeningStartsAgain) {
  FakeWebView& first = Open();
  plugin.SendControlValueToUI(0, 1.0);
  EXPECT_EQ(first.Scripts().size(), 1u);
  plugin.CloseEditorWindow();
  EXPECT_EQ(views.Current(), nullptr);
  plugin.SendControlValueToUI(0, 1.0);  // lost: no view
  FakeWebView& second = Open();
  EXPECT_EQ(views.CreatedCount(), 2);
  EXPECT_TRUE(second.Scripts().empty());
}

TEST_F(Page, NoBrowserEngineMeansNoViewAndNoCrash) {
  views.SetUnavailable(true);
  EXPECT_EQ(plugin.OpenWindow(&parent), &parent);
  EXPECT_EQ(views.Current(), nullptr);
  plugin.SendParamValueToUI(0, 0.5, true);
  plugin.SetViewBounds(0, 0, 10, 10, 1.0f);
}

TEST_F(Page, NavigationOnlyToThePageAndNoDownloads) {
  FakeWebView& view = Open();
  EXPECT_FALSE(view.RequestDownload("application/octet-stream"));
  EXPECT_TRUE(view.RequestNavigation(std::string(mv7::platform::kPageOrigin) + "index.html"));
  for (const char* url : {"https://example.org/", "morva7://other.example/index.html", "file:///etc/passwd",
                          "about:blank", "data:text/html,hi", "morva7://morva7.example.evil/x"}) {
    EXPECT_FALSE(view.RequestNavigation(url)) << url;
  }
}

TEST_F(Page, NewWindowsGoToTheDesktopOnlyForWebAddresses) {
  mv7::platform::DesktopFake desktop;
  plugin.SetDesktop(&desktop);
  FakeWebView& view = Open();
  for (const char* url :
       {"https://example.org/manual", "http://example.org/", "file:///etc/passwd", "javascript:alert(1)",
        "morva7://morva7.example/index.html", "mailto:a@example.org"}) {
    view.RequestNewWindow(url);
  }
  EXPECT_EQ(desktop.Opened(),
            (std::vector<std::string>{"https://example.org/manual", "http://example.org/"}));
  plugin.SetDesktop(nullptr);
  view.RequestNewWindow("https://example.org/");  // no desktop: refused, nothing breaks
}

TEST_F(Page, UnusableDpiScaleCountsAsOne) {
  for (float bad :
       {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    views.SetDpiScale(bad);
    EXPECT_EQ(plugin.GetWindowDpiScale(&parent), 1.0f) << bad;
    plugin.SetViewBounds(0, 0, 100, 50, 1.0f);
    EXPECT_EQ(plugin.ViewBounds(), (mv7::platform::PixelRect{0, 0, 101, 51})) << bad;
  }
}
