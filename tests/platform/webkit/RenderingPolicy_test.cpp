// The web view composites only where a GPU is; the override wins either way.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/TestEnv.h"
#include "platform/webkit/RenderingPolicy.h"

namespace mv7::test {
namespace {

using platform::ChooseWebViewRendering;
using platform::WebViewRendering;

// Each case gives an override (null meaning none), whether a GPU is present and the expected
// rendering: "auto" and an unrecognized value such as "yes?" both follow the GPU, while "on"/"1"
// composite and "off"/"0" do not, whatever the hardware.
TEST(RenderingPolicy, CompositesOnlyWithAGpuUnlessTold) {
  struct Case {
    const char* override;
    bool gpu;
    WebViewRendering want;
  };
  const Case cases[] = {
      {nullptr, false, WebViewRendering::kUncomposited}, {nullptr, true, WebViewRendering::kComposited},
      {"auto", false, WebViewRendering::kUncomposited},  {"auto", true, WebViewRendering::kComposited},
      {"on", false, WebViewRendering::kComposited},      {"1", false, WebViewRendering::kComposited},
      {"off", true, WebViewRendering::kUncomposited},    {"0", true, WebViewRendering::kUncomposited},
      {"yes?", false, WebViewRendering::kUncomposited},  {"yes?", true, WebViewRendering::kComposited},
  };
  for (const Case& c : cases) {
    const auto choice = ChooseWebViewRendering(c.override, c.gpu);
    EXPECT_EQ(choice.rendering, c.want) << (c.override ? c.override : "(none)") << " gpu=" << c.gpu;
    // Every choice, including the default one, must carry a non-empty reason.
    EXPECT_FALSE(choice.reason.empty());
  }
  // An override that is not recognized is still reported: its reason must say "not understood",
  // even though it falls back like "auto".
  EXPECT_NE(ChooseWebViewRendering("yes?", false).reason.find("not understood"), std::string::npos);
}

TEST(RenderingPolicy, ARenderNodeIsFoundByItsName) {
  const auto dri = MakeTempDir("dri");
  EXPECT_FALSE(platform::HasGpuRenderNode(dri));
  // A directory that does not exist counts as no GPU.
  EXPECT_FALSE(platform::HasGpuRenderNode(dri / "missing"));
  // The file is empty; only the name decides, and card0 alone is not enough.
  std::ofstream(dri / "card0") << "";
  EXPECT_FALSE(platform::HasGpuRenderNode(dri));  // a display card alone renders nothing here
  // Any file named like renderD128 makes the check true, even though it is empty.
  std::ofstream(dri / "renderD128") << "";
  EXPECT_TRUE(platform::HasGpuRenderNode(dri));
}

}  // namespace
}  // namespace mv7::test
