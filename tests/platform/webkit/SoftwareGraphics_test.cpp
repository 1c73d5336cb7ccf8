// Without a GPU, GTK's OpenGL is turned off for this process only; with one, nothing changes.
// Each test runs in a process of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/gtk/GioDesktop.h"
#include "platform/webkit/SoftwareGraphics.h"

namespace mv7::test {
namespace {

using platform::RenderingChoice;
using platform::WebViewRendering;

const RenderingChoice kNoGpu{WebViewRendering::kUncomposited, "no GPU render node"};
const RenderingChoice kGpu{WebViewRendering::kComposited, "a GPU render node is present"};

bool InLaunchedEnvironment(const char* name) {
  GAppLaunchContext* context = platform::MakeLaunchContext();
  char** environment = g_app_launch_context_get_environment(context);
  const bool found = g_environ_getenv(environment, name) != nullptr;
  g_strfreev(environment);
  g_object_unref(context);
  return found;
}

TEST(SoftwareGraphics, GtksOpenGlIsTurnedOffOnlyWithoutAGpuAndOnlyWhenTheUserSaidNothing) {
  EXPECT_EQ(platform::GdkGlSettingFor(kNoGpu, nullptr), "disable");
  EXPECT_EQ(platform::GdkGlSettingFor(kNoGpu, "always"), std::nullopt);
  EXPECT_EQ(platform::GdkGlSettingFor(kNoGpu, ""), std::nullopt);
  EXPECT_EQ(platform::GdkGlSettingFor(kGpu, nullptr), std::nullopt);
  EXPECT_EQ(platform::GdkGlSettingFor(kGpu, "disable"), std::nullopt);
}

TEST(SoftwareGraphics, WithoutAGpuGtksOpenGlIsOffAndLaunchedProgramsKeepTheUsersSetting) {
  unsetenv("GDK_GL");
  platform::PrepareGraphics(kNoGpu);
  EXPECT_STREQ(std::getenv("GDK_GL"), "disable");
  EXPECT_FALSE(InLaunchedEnvironment("GDK_GL"));
}

TEST(SoftwareGraphics, WithAGpuOrTheUsersOwnSettingNothingChanges) {
  unsetenv("GDK_GL");
  platform::PrepareGraphics(kGpu);
  EXPECT_EQ(std::getenv("GDK_GL"), nullptr);
  setenv("GDK_GL", "always", 1);
  platform::PrepareGraphics(kNoGpu);
  EXPECT_STREQ(std::getenv("GDK_GL"), "always");
  EXPECT_TRUE(InLaunchedEnvironment("GDK_GL"));
}

}  // namespace
}  // namespace mv7::test
