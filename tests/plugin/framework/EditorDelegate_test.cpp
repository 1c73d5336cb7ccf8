// The editor delegate's own defaults: the parameter list, the reset order, the editor's
// plain SetParamFromUI (which tells neither host nor plug-in), and the size clamp.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugin/framework/IEditorDelegate.h"

namespace {

class Delegate : public iplug::IEditorDelegate {
 public:
  explicit Delegate(int n) : IEditorDelegate(n) {}
  void BeginParamChangeFromUI(int) override {}
  void EndParamChangeFromUI(int) override {}
  void OnParamChange(int idx) override { log.push_back("change " + std::to_string(idx)); }
  void OnParamChangedFromUI(int idx, ParamChangeSource s) override {
    log.push_back(std::string("fromUI ") + std::to_string(idx) + " " + ParamChangeSourceText(s));
  }
  bool OnMessage(int msgTag, int ctrlTag, int size, const void*) override {
    log.push_back("message " + std::to_string(msgTag) + " " + std::to_string(ctrlTag) + " " +
                  std::to_string(size));
    return true;
  }
  std::vector<std::string> log;
};

}  // namespace

TEST(EditorDelegate, ParametersAreReachedByIndexOnly) {
  Delegate d(3);
  EXPECT_EQ(d.NParams(), 3);
  EXPECT_NE(d.ParamAt(0), nullptr);
  EXPECT_NE(d.ParamAt(2), nullptr);
  EXPECT_EQ(d.ParamAt(3), nullptr);
  EXPECT_EQ(d.ParamAt(-1), nullptr);
  EXPECT_EQ(d.Params().size(), 3u);
  EXPECT_EQ(&d.Params()[1], d.ParamAt(1));
  // Fresh parameters are the IParam defaults: 0..1, value 0.
  EXPECT_EQ(d.ParamAt(1)->MaxValue(), 1.0);
  EXPECT_EQ(d.ParamAt(1)->Value(), 0.0);
}

TEST(EditorDelegate, ResetAnnouncesEveryParameterInIndexOrder) {
  Delegate d(3);
  d.OnParamsReset(ParamChangeSource::Reset);
  EXPECT_EQ(d.log, (std::vector<std::string>{"change 0", "fromUI 0 Reset", "change 1", "fromUI 1 Reset",
                                             "change 2", "fromUI 2 Reset"}));
}

TEST(EditorDelegate, PlainSetParamFromUIStoresThroughTheShapeOnly) {
  Delegate d(1);
  d.ParamAt(0)->Define("Level", 0.0, -10.0, 10.0, 0.5);
  d.SetParamFromUI(0, 0.75);
  EXPECT_EQ(d.ParamAt(0)->Value(), 5.0);
  EXPECT_EQ(d.log, std::vector<std::string>{"fromUI 0 UI"});
  d.SetParamFromUI(1, 0.75);  // no such parameter
  EXPECT_EQ(d.log.size(), 1u);
}

TEST(EditorDelegate, DefaultsRouteEditorMessagesToOnMessage) {
  Delegate d(0);
  const char bytes[] = "xy";
  d.SendArbitraryMsgToUI(203, 2, bytes);
  d.SendControlMsgToUI(4, 205, 1, bytes);
  d.SendParamValueToUI(0, 0.5, true);  // the base only tells the plug-in
  EXPECT_EQ(d.log,
            (std::vector<std::string>{"message 203 -1 2", "message 205 4 1", "fromUI 0 Editor Delegate"}));
  EXPECT_EQ(d.OpenWindow(nullptr), nullptr);
}

TEST(EditorDelegate, ClampEditorSize) {
  Delegate d(0);
  d.SetSizeLimits(910, 100000, 650, 100000);
  int w = 1180, h = 760;
  EXPECT_TRUE(d.ClampEditorSize(w, h));
  EXPECT_EQ(w, 1180);
  EXPECT_EQ(h, 760);
  w = 500;
  h = 200000;
  EXPECT_FALSE(d.ClampEditorSize(w, h));
  EXPECT_EQ(w, 910);
  EXPECT_EQ(h, 100000);
}
