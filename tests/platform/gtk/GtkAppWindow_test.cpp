// The GTK main window on a real X server: the editor area takes the asked size below the menu
// bar, a capture is that size and shows the area's background, the limits hold when the window is
// resized, Ctrl+, typed on the keyboard reaches the owner as the Preferences command, and the
// close box only asks.
#include <gtest/gtest.h>

#include <clocale>
#include <vector>

#include "GtkTestKit.h"
#include "platform/gtk/GtkAppWindow.h"

using mv7::platform::AppCommand;
using mv7::platform::GtkAppWindow;
using mv7::platform::LogicalSize;
using mv7::platform::SizeKind;
using mv7::test::PumpUntil;

namespace {

struct Recorder final : mv7::platform::AppWindowEvents {
  std::vector<LogicalSize> sizes;
  std::vector<SizeKind> kinds;
  std::vector<AppCommand> commands;
  int closeRequests = 0;
  void OnEditorAreaResized(LogicalSize size, SizeKind kind) override {
    sizes.push_back(size);
    kinds.push_back(kind);
  }
  void OnCommand(AppCommand command) override { commands.push_back(command); }
  void OnCloseRequested() override { ++closeRequests; }
  void OnScaleChanged(double) override {}
  void OnRoomChanged() override {}
};

struct GtkAppWindowTest : mv7::test::GtkDisplayTest {
  Recorder events;
  std::unique_ptr<GtkAppWindow> window;

  void Open(LogicalSize size) {
    window = std::make_unique<GtkAppWindow>("Morva-7");
    window->SetEvents(&events);
    window->SetEditorAreaLimits({910, 650}, {100000, 100000});
    window->SetEditorAreaSize(size);
    window->ShowCentred();
    ASSERT_TRUE(PumpUntil([&] { return window->EditorAreaSize() == size && !events.sizes.empty(); }))
        << window->EditorAreaSize().width << "x" << window->EditorAreaSize().height;
  }
};

}  // namespace

TEST_F(GtkAppWindowTest, EditorAreaTakesTheAskedSizeAndCapturesAtIt) {
  Open({1180, 760});
  EXPECT_EQ(events.sizes.back(), (LogicalSize{1180, 760}));
  EXPECT_EQ(events.kinds.back(), SizeKind::kRestored);
  EXPECT_EQ(window->ScaleFactor(), 1.0);
  EXPECT_STREQ(gtk_window_get_title(window->Window()), "Morva-7");
  EXPECT_TRUE(GTK_IS_BIN(window->EditorParent()));

  mv7::platform::RgbaImage image;
  ASSERT_TRUE(window->CaptureEditorArea(image));
  ASSERT_EQ(image.width, 1180);
  ASSERT_EQ(image.height, 760);
  ASSERT_EQ(image.pixels.size(), std::size_t(1180 * 760 * 4));
  // The empty area's dark background, everywhere (no menu bar in the capture).
  for (const std::size_t at :
       {std::size_t(0), std::size_t((380 * 1180 + 590) * 4), image.pixels.size() - 4}) {
    EXPECT_EQ(image.pixels[at + 0], 0x1d);
    EXPECT_EQ(image.pixels[at + 1], 0x1f);
    EXPECT_EQ(image.pixels[at + 2], 0x21);
    EXPECT_EQ(image.pixels[at + 3], 0xff);
  }
}

TEST_F(GtkAppWindowTest, ResizingReportsTheAreaAndHoldsTheLimits) {
  Open({1180, 760});
  const int menu =
      gtk_widget_get_allocated_height(gtk_widget_get_toplevel(GTK_WIDGET(window->EditorParent()))) - 760;
  ASSERT_GT(menu, 0) << "the menu bar sits above the editor area";

  window->SetEditorAreaSize({1300, 800});
  ASSERT_TRUE(PumpUntil([&] { return events.sizes.back() == LogicalSize{1300, 800}; }));

  // The user drags the window smaller than the editor allows.
  gtk_window_resize(window->Window(), 300, 200);
  ASSERT_TRUE(PumpUntil([&] {
    return events.sizes.back() == LogicalSize{910, 650};
  })) << events.sizes.back().width
      << "x" << events.sizes.back().height;
}

TEST_F(GtkAppWindowTest, CtrlCommaTypedOnTheKeyboardAsksForPreferences) {
  Open({1180, 760});
  mv7::test::TypeKey(window->Window(), XK_comma, true);
  ASSERT_TRUE(PumpUntil([&] { return !events.commands.empty(); }));
  EXPECT_EQ(events.commands, (std::vector<AppCommand>{AppCommand::kPreferences}));

  // A comma without Ctrl is not the accelerator.
  mv7::test::TypeKey(window->Window(), XK_comma, false);
  mv7::test::PumpFor(200);
  EXPECT_EQ(events.commands.size(), 1u);
}

TEST_F(GtkAppWindowTest, CloseBoxOnlyAsksTheOwner) {
  Open({1180, 760});
  gtk_window_close(window->Window());
  ASSERT_TRUE(PumpUntil([&] { return events.closeRequests == 1; }));
  EXPECT_TRUE(gtk_widget_get_visible(GTK_WIDGET(window->Window())));
  window.reset();  // the owner decides: now it goes
  mv7::test::PumpFor(50);
}

TEST(GtkToolkit, StartingGtkUnderADecimalCommaLocaleKeepsNumbersInC) {
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  std::setlocale(LC_ALL, "C");
  ::setenv("LC_ALL", "de_DE.UTF-8", 1);
  mv7::test::XvfbServer xvfb;
  ASSERT_TRUE(xvfb.Ok());
  std::string reason;
  ASSERT_TRUE(mv7::platform::StartGtk(reason)) << reason;
  EXPECT_STREQ(std::setlocale(LC_CTYPE, nullptr), "de_DE.UTF-8");  // GTK took the user's locale
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", 1.5);
  EXPECT_STREQ(text, "1.50");  // but numbers keep their decimal point
}

TEST(GtkToolkit, NoDisplayIsReportedNotFatal) {
  ::unsetenv("DISPLAY");
  ::unsetenv("WAYLAND_DISPLAY");
  std::string reason;
  EXPECT_FALSE(mv7::platform::StartGtk(reason));
  EXPECT_EQ(reason, "neither DISPLAY nor WAYLAND_DISPLAY is set");
}
