// Page messages through IWebView::OnMessageFromPage, as the view delivers them: one table of
// messages that act and messages that are refused (a refusal changes nothing, is logged once,
// and the next message works), key codes, base64 payloads, and messages that arrive while one
// is still being handled.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fakes/DesktopFake.h"
#include "platform/fakes/FakeWebView.h"
#include "plugin/framework/RecordingApi.h"
#include "support/Logger.h"

using mv7::platform::FakeWebView;
using mv7::platform::FakeWebViewFactory;
using Calls = std::vector<std::string>;

namespace {

PluginConfig FullConfig() {
  PluginConfig c = mv7::test::RecordingConfig();
  c.nParams = 378;
  return c;
}

class PagePlugin : public mv7::test::RecordingApi {
 public:
  explicit PagePlugin(FakeWebViewFactory* views)
      : RecordingApi(nullptr, iplug::kApiStandalone, FullConfig(), views) {
    for (int i = 3; i < NParams(); ++i) ParamAt(i)->Define("P", 0.0, 0.0, 1.0, 0.0);
  }
  bool OnMessage(int msgTag, int ctrlTag, int size, const void* data) override {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    payloads.emplace_back(bytes, bytes + (bytes ? size : 0));
    if (duringMessage) duringMessage(msgTag);
    return RecordingApi::OnMessage(msgTag, ctrlTag, size, data);
  }
  bool HandleKeyDown(const iplug::KeyPress& key) override {
    calls.push_back("keydown " + std::to_string(key.keyCode) + " " + key.utf8);
    return false;
  }
  bool HandleKeyUp(const iplug::KeyPress& key) override {
    calls.push_back("keyup " + std::to_string(key.keyCode));
    return false;
  }
  std::vector<std::vector<std::uint8_t>> payloads;
  std::function<void(int)> duringMessage;
};

struct PageMessages : ::testing::Test {
  FakeWebViewFactory views;
  PagePlugin plugin{&views};
  int parent = 0;
  FakeWebView* view = nullptr;

  void SetUp() override {
    plugin.OpenWindow(&parent);
    view = views.Current();
    ASSERT_NE(view, nullptr);
    view->CompleteCreation();
  }
  // What one posted message did.
  Calls Post(const std::string& json) {
    plugin.calls.clear();
    view->PostFromPage(json);
    return plugin.calls;
  }
};

TEST_F(PageMessages, EachKindReachesItsOperation) {
  const struct {
    const char* json;
    Calls calls;
  } cases[] = {
      {R"({"msg":"SPVFUI","paramIdx":12,"value":0.25})", {"host 12 0.25", "change 12 UI", "fromUI 12 UI"}},
      {R"({"msg":"SPVFUI","paramIdx":12.9,"value":0})", {"host 12 0", "change 12 UI", "fromUI 12 UI"}},
      {R"({"msg":"BPCFUI","paramIdx":5})", {"begin 5"}},
      {R"({"msg":"EPCFUI","paramIdx":5})", {"end 5"}},
      {R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":""})", {"message 222 -1 0"}},
      {R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1})", {"message 222 -1 0"}},
      {R"({"msg":"SAMFUI","msgTag":211,"ctrlTag":-1,"data":"c3ludGg="})", {"message 211 -1 5"}},
      {R"({"msg":"SKPFUI","keyCode":97,"utf8":"1","S":false,"C":false,"A":false,"isUp":false})",
       {"keydown 49 1"}},
      {R"({"msg":"SKPFUI","keyCode":144,"utf8":"NumLock","S":false,"C":true,"A":false,"isUp":true})",
       {"keyup 0"}},
      {R"({"msg":"SMMFUI","statusByte":400,"dataByte1":60,"dataByte2":-1})", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Post(c.json), c.calls) << c.json;
  EXPECT_DOUBLE_EQ(plugin.ParamAt(12)->NormalizedValue(), 0.0);
  MidiMsg midi;
  ASSERT_TRUE(plugin.PopMidiFromUI(midi));
  EXPECT_EQ(midi.status, 0x90) << "only the low 8 bits of 400";
  EXPECT_EQ(midi.data1, 60);
  EXPECT_EQ(midi.data2, 0xFF);
  EXPECT_EQ(midi.offset, 0);
  EXPECT_EQ(plugin.IgnoredPageMessages(), 0);
}

TEST_F(PageMessages, Base64PayloadsDecodeStrictly) {
  const struct {
    const char* data;
    std::vector<std::uint8_t> bytes;
  } cases[] = {{"QQ==", {0x41}}, {"QUI=", {0x41, 0x42}}, {"QQ", {0x41}}, {"", {}}};
  for (const auto& c : cases) {
    plugin.payloads.clear();
    Post(std::string(R"({"msg":"SAMFUI","msgTag":300,"ctrlTag":-1,"data":")") + c.data + "\"}");
    ASSERT_EQ(plugin.payloads.size(), 1u) << c.data;
    EXPECT_EQ(plugin.payloads[0], c.bytes) << c.data;
  }
}

TEST_F(PageMessages, RefusedMessagesChangeNothingLogOnceAndTheNextWorks) {
  const char* refused[] = {
      "not json",
      R"(["SPVFUI",12,0.25])",
      R"({"msg":"SETPARAM","paramIdx":12,"value":0.25})",
      R"({"paramIdx":12,"value":0.25})",
      R"({"msg":"SPVFUI","paramIdx":12})",
      R"({"msg":"SPVFUI","value":0.25})",
      R"({"msg":"SPVFUI","paramIdx":"12","value":0.25})",
      R"({"msg":"SPVFUI","paramIdx":12,"value":"0.25"})",
      R"({"msg":"SPVFUI","paramIdx":12,"value":true})",
      R"({"msg":"SPVFUI","paramIdx":378,"value":0.25})",
      R"({"msg":"SPVFUI","paramIdx":-1,"value":0.25})",
      R"({"msg":"SPVFUI","paramIdx":4294967308,"value":0.25})",
      R"({"msg":"SPVFUI","paramIdx":1e20,"value":0.25})",
      R"({"msg":"BPCFUI","paramIdx":null})",
      R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":"QU!I"})",
      R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":"Q"})",
      R"({"msg":"SAMFUI","msgTag":222,"ctrlTag":-1,"data":7})",
      R"({"msg":"SAMFUI","msgTag":222,"data":""})",
      R"({"msg":"SMMFUI","statusByte":144,"dataByte1":60})",
      R"({"msg":"SKPFUI","keyCode":65,"utf8":"a","S":0,"C":false,"A":false,"isUp":false})",
      R"({"msg":"SKPFUI","keyCode":65,"utf8":null,"S":false,"C":false,"A":false,"isUp":false})",
  };
  const double before = plugin.ParamAt(12)->NormalizedValue();
  int ignored = 0;
  for (const char* json : refused) {
    EXPECT_EQ(Post(json), Calls{}) << json;
    EXPECT_EQ(plugin.IgnoredPageMessages(), ++ignored) << json;
    EXPECT_EQ(Post(R"({"msg":"BPCFUI","paramIdx":7})"), Calls{"begin 7"}) << "after " << json;
  }
  EXPECT_EQ(plugin.ParamAt(12)->NormalizedValue(), before);
  MidiMsg midi;
  EXPECT_FALSE(plugin.PopMidiFromUI(midi));

  // One line per refusal, with its reason.
  std::ifstream log(Logger::Instance().Path());
  std::stringstream text;
  text << log.rdbuf();
  std::size_t lines = 0;
  for (std::size_t at = 0; (at = text.str().find("ignored a page message", at)) != std::string::npos; ++at)
    ++lines;
  EXPECT_EQ(lines, std::size(refused));
  EXPECT_NE(text.str().find("SAMFUI: \"data\" is not standard base64"), std::string::npos);
}

TEST_F(PageMessages, DeepNestingIsRefusedWithoutExhaustingTheStack) {
  std::string deep = R"({"msg":"BPCFUI","paramIdx":7,"x":)";
  deep += std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(Post(deep), Calls{});
  EXPECT_EQ(plugin.IgnoredPageMessages(), 1);
}

TEST_F(PageMessages, MessagesArrivingDuringAHandlerWaitAndRunInOrder) {
  // A modal dialog inside a handler runs the toolkit's loop, which delivers the page's next
  // messages: they must wait until the handler has returned.
  std::vector<std::string> order;
  plugin.duringMessage = [&](int tag) {
    order.push_back("start " + std::to_string(tag));
    if (tag == 202) {
      view->PostFromPage(R"({"msg":"SAMFUI","msgTag":203,"ctrlTag":-1})");
      view->PostFromPage(R"({"msg":"SAMFUI","msgTag":204,"ctrlTag":-1})");
    }
    order.push_back("end " + std::to_string(tag));
  };
  view->PostFromPage(R"({"msg":"SAMFUI","msgTag":202,"ctrlTag":-1})");
  EXPECT_EQ(order, (std::vector<std::string>{"start 202", "end 202", "start 203", "end 203", "start 204",
                                             "end 204"}));
}

TEST(KeyPressRecord, CodesAndKeyText) {
  const struct {
    int in, out;
  } codes[] = {{8, 8},  {9, 9},   {13, 13},  {16, 16}, {20, 20},   {21, 0},    {27, 27}, {32, 32}, {40, 40},
               {41, 0}, {45, 45}, {46, 46},  {47, 0},  {48, 48},   {57, 57},   {58, 0},  {65, 65}, {90, 90},
               {91, 0}, {96, 48}, {105, 57}, {106, 0}, {112, 112}, {123, 123}, {124, 0}, {144, 0}, {-5, 0}};
  for (const auto& c : codes)
    EXPECT_EQ(iplug::MakeKeyPress(c.in, "", false, false, false).keyCode, c.out) << c.in;
  const auto key = iplug::MakeKeyPress(65, "Escape", true, false, true);
  EXPECT_STREQ(key.utf8, "Esca");
  EXPECT_TRUE(key.shift);
  EXPECT_FALSE(key.control);
  EXPECT_TRUE(key.alt);
  // "aé€": a, then two bytes, then a three-byte character that cannot fit whole.
  EXPECT_STREQ(iplug::MakeKeyPress(0, "a\xC3\xA9\xE2\x82\xAC", false, false, false).utf8, "a\xC3\xA9");
}

}  // namespace
