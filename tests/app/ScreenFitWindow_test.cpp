// The main window within the screen, on the fake window: the minimum and every size asked for
// are cut to the room the work area leaves, a cut size is not the user's until a size that fits
// is asked for (asking again for the size the area has chooses nothing), an area below the
// editor's minimum is never the user's, and an unknown room cuts nothing.
#include <gtest/gtest.h>

#include "app/ScreenFitWindow.h"
#include "platform/fakes/AppWindowFake.h"

namespace mv7::app {
namespace {

using platform::LogicalSize;

TEST(ScreenFitWindow, LimitsAndSizesStayWithinTheRoomAndACutSizeIsNotTheUsers) {
  platform::AppWindowFake window;
  ScreenFitWindow fit(window);
  window.SetRoom({960, 570});  // 1920 x 1200 at scale 2, less the menu bar
  fit.SetEditorAreaLimits({910, 650}, {100000, 100000});
  EXPECT_EQ(window.MinimumLimit(), (LogicalSize{910, 570}));
  EXPECT_EQ(window.MaximumLimit(), (LogicalSize{100000, 100000}));
  fit.SetEditorAreaLimits({910, 1000}, {910, 900});  // a maximum under the cut minimum is raised to it
  EXPECT_EQ(window.MinimumLimit(), (LogicalSize{910, 570}));
  EXPECT_EQ(window.MaximumLimit(), (LogicalSize{910, 900}));
  fit.SetEditorAreaLimits({910, 650}, {100000, 100000});

  fit.SetEditorAreaSize({1180, 760});
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{960, 570}));
  EXPECT_FALSE(fit.SizeIsUsers());
  fit.SetEditorAreaSize({960, 570});  // asked again as it is (a new monitor scale)
  EXPECT_FALSE(fit.SizeIsUsers());
  fit.SetEditorAreaSize({940, 560});  // fits, but under the editor's minimum: the screen's
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{940, 560}));
  EXPECT_FALSE(fit.SizeIsUsers());

  window.SetRoom({1280, 695});  // moved to a larger screen
  fit.SetEditorAreaSize({1000, 690});
  EXPECT_TRUE(fit.SizeIsUsers());
  window.Impose({1000, 600});  // a window manager's clamp under the minimum
  EXPECT_FALSE(fit.SizeIsUsers());
  window.UserResize({1100, 680});
  EXPECT_TRUE(fit.SizeIsUsers());
  EXPECT_EQ(window.LargestRequest(), (LogicalSize{1000, 690}));
}

TEST(ScreenFitWindow, AnUnknownRoomCutsNothing) {
  platform::AppWindowFake window;
  ScreenFitWindow fit(window);
  fit.SetEditorAreaLimits({910, 650}, {100000, 100000});
  fit.SetEditorAreaSize({3000, 2000});
  EXPECT_EQ(window.EditorAreaSize(), (LogicalSize{3000, 2000}));
  EXPECT_EQ(window.MinimumLimit(), (LogicalSize{910, 650}));
  EXPECT_TRUE(fit.SizeIsUsers());
  EXPECT_EQ(WithinRoom({1180, 760}, {0, 0}), (LogicalSize{1180, 760}));
  EXPECT_EQ(WithinRoom({1180, 760}, {2000, 700}), (LogicalSize{1180, 700}));
}

}  // namespace
}  // namespace mv7::app
