// Without a GPU, GTK's OpenGL and WebKit's DMA-BUF renderer are turned off for this process only;
// with one, or where the user set either variable, nothing changes. Each test runs in a process
// of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/gtk/GioDesktop.h"
#include "platform/webkit/SoftwareGraphics.h"

namespace mv7::test {
namespace {

using platform::RenderingChoice;
using platform::WebViewRendering;
using Settings = std::vector<std::pair<std::string, std::string>>;

// Fixed choices keep these tests independent of the machine's own hardware.
const RenderingChoice kNoGpu{WebViewRendering::kUncomposited, "no GPU render node"};
const RenderingChoice kGpu{WebViewRendering::kComposited, "a GPU render node is present"};
constexpr const char* kDmaBuf = "WEBKIT_DISABLE_DMABUF_RENDERER";

// Builds the launch context that programs started from the editor would get, and reports whether
// the named variable is in the environment it passes on; the string vector and the context are
// both freed before returning.
bool InLaunchedEnvironment(const char* name) {
  GAppLaunchContext* context = platform::MakeLaunchContext();
  char** environment = g_app_launch_context_get_environment(context);
  const bool found = g_environ_getenv(environment, name) != nullptr;
  g_strfreev(environment);
  g_object_unref(context);
  return found;
}

// Only variables the user left unset are changed, and only for kNoGpu; for example, a user who set
// GDK_GL leaves just the DMA-BUF variable at "1".
TEST(SoftwareGraphics, TheProbesAreTurnedOffOnlyWithoutAGpuAndOnlyWhereTheUserSaidNothing) {
  struct Case {
    const RenderingChoice& choice;
    std::set<std::string> userSet;
    Settings expected;
  };
  const Case cases[] = {
      {kNoGpu, {}, {{"GDK_GL", "disable"}, {kDmaBuf, "1"}}},
      {kNoGpu, {"GDK_GL"}, {{kDmaBuf, "1"}}},
      {kNoGpu, {kDmaBuf}, {{"GDK_GL", "disable"}}},
      {kNoGpu, {"GDK_GL", kDmaBuf}, {}},
      {kGpu, {}, {}},
      {kGpu, {"GDK_GL"}, {}},
  };
  for (const Case& c : cases) {
    // The lambda stands in for the environment lookup, so GraphicsSettingsFor is checked without
    // touching the process environment.
    const auto isSet = [&](const char* name) { return c.userSet.count(name) > 0; };
    EXPECT_EQ(platform::GraphicsSettingsFor(c.choice, isSet), c.expected)
        << c.choice.reason << ", user set " << c.userSet.size();
  }
}

TEST(SoftwareGraphics, WithoutAGpuBothAreOffAndLaunchedProgramsKeepTheUsersSetting) {
  // Both variables are cleared first so the result does not depend on the environment the test
  // process inherited.
  unsetenv("GDK_GL");
  unsetenv(kDmaBuf);
  platform::PrepareGraphics(kNoGpu);
  EXPECT_STREQ(std::getenv("GDK_GL"), "disable");
  EXPECT_STREQ(std::getenv(kDmaBuf), "1");
  // They are set in this process, yet launched programs see them unset, as the user left them.
  EXPECT_FALSE(InLaunchedEnvironment("GDK_GL"));
  EXPECT_FALSE(InLaunchedEnvironment(kDmaBuf));
}

TEST(SoftwareGraphics, WithAGpuOrTheUsersOwnSettingNothingChanges) {
  unsetenv("GDK_GL");
  unsetenv(kDmaBuf);
  platform::PrepareGraphics(kGpu);
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
  EXPECT_EQ(std::getenv(kDmaBuf), nullptr);
  // The user's own values, written with overwrite on, must survive PrepareGraphics(kNoGpu) and
  // still be passed on to launched programs.
  setenv("GDK_GL", "always", 1);
  setenv(kDmaBuf, "0", 1);
  platform::PrepareGraphics(kNoGpu);
  EXPECT_STREQ(std::getenv("GDK_GL"), "always");
  EXPECT_STREQ(std::getenv(kDmaBuf), "0");
  EXPECT_TRUE(InLaunchedEnvironment("GDK_GL"));
  EXPECT_TRUE(InLaunchedEnvironment(kDmaBuf));
}

}  // namespace
}  // namespace mv7::test
