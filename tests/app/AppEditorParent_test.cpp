// The main window as the editor's parent: device-pixel sizes are the window's logical sizes
// times its scale (and back), a scale that is no number counts as 1, limits go to the window,
// and without a window nothing is read or changed.
#include <gtest/gtest.h>

#include <limits>

#include "app/AppEditorParent.h"
#include "platform/fakes/AppWindowFake.h"

namespace mv7::app {
namespace {

TEST(AppEditorParent, DevicePixelsFollowTheWindowsScale) {
  platform::AppWindowFake window;
  AppEditorParent parent;
  int w = -1, h = -1;
  EXPECT_FALSE(parent.ClientSize(w, h));
  EXPECT_EQ(parent.DpiScale(), 1.0f);
  parent.ResizeClient(100, 100);  // no window: nothing happens
  parent.SetWindow(&window);

  window.SetEditorAreaSize({1180, 760});
  ASSERT_TRUE(parent.ClientSize(w, h));
  EXPECT_EQ(w, 1180);
  EXPECT_EQ(h, 760);
  window.MoveToScale(2.0);
  ASSERT_TRUE(parent.ClientSize(w, h));
  EXPECT_EQ(w, 2360);
  EXPECT_EQ(h, 1520);
  EXPECT_EQ(parent.DpiScale(), 2.0f);
  parent.ResizeClient(2600, 1800);
  EXPECT_EQ(window.EditorAreaSize(), (platform::LogicalSize{1300, 900}));

  window.MoveToScale(std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(parent.DpiScale(), 1.0f);
  ASSERT_TRUE(parent.ClientSize(w, h));
  EXPECT_EQ(w, 1300);

  parent.SetLimits(910, 1000, 100000, 100000);
  EXPECT_EQ(window.MinimumLimit(), (platform::LogicalSize{910, 1000}));
  EXPECT_EQ(window.MaximumLimit(), (platform::LogicalSize{100000, 100000}));
}

}  // namespace
}  // namespace mv7::app
