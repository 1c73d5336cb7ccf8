// The desktop's clipboard and key posting under an X server: text set here is read back
// asynchronously (each read answered once), a forwarded Ctrl then Comma reaches the window's
// accelerator only after the loop runs, a key with no accelerator goes nowhere, and a widget
// outside any window takes nothing.
#include <gtest/gtest.h>

#include "GtkTestKit.h"
#include "platform/gtk/GioDesktop.h"

namespace mv7::test {
namespace {

using Desktop = GtkDisplayTest;

TEST_F(Desktop, ClipboardTextIsReadBackOncePerRequest) {
  platform::GioDesktop desktop;
  ASSERT_TRUE(desktop.SetClipboardText("\xC3\x84\xE2\x82\xAC"));
  int answers = 0;
  std::string text;
  desktop.ReadClipboardText([&](bool ok, const std::string& t) {
    ++answers;
    EXPECT_TRUE(ok);
    text = t;
  });
  ASSERT_TRUE(PumpUntil([&] { return answers > 0; }));
  PumpFor(100);
  EXPECT_EQ(answers, 1);
  EXPECT_EQ(text, "\xC3\x84\xE2\x82\xAC");
}

TEST_F(Desktop, ForwardedControlCommaActivatesTheWindowsAccelerator) {
  platform::GioDesktop desktop;
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWidget* area = gtk_event_box_new();
  gtk_container_add(GTK_CONTAINER(window), area);
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(window), accel);
  int activated = 0;
  GClosure* closure =
      g_cclosure_new(G_CALLBACK(+[](GtkAccelGroup*, GObject*, guint, GdkModifierType, gpointer data) {
                       ++*static_cast<int*>(data);
                       return TRUE;
                     }),
                     &activated, nullptr);
  gtk_accel_group_connect(accel, GDK_KEY_comma, GDK_CONTROL_MASK, GTK_ACCEL_VISIBLE, closure);
  gtk_widget_show_all(window);
  PumpFor(100);

  platform::ForwardedKey comma;
  comma.virtualKey = 188;
  ASSERT_TRUE(desktop.PostKey(area, comma));  // no Ctrl held: not the accelerator
  PumpFor(100);
  EXPECT_EQ(activated, 0);

  platform::ForwardedKey control;
  control.virtualKey = 162;
  ASSERT_TRUE(desktop.PostKey(area, control));
  ASSERT_TRUE(desktop.PostKey(area, comma));
  EXPECT_EQ(activated, 0) << "posted, not handled inside the call";
  EXPECT_TRUE(PumpUntil([&] { return activated == 1; }));
  control.down = false;
  desktop.PostKey(area, control);
  desktop.PostKey(area, comma);
  PumpFor(100);
  EXPECT_EQ(activated, 1);

  platform::ForwardedKey none;
  none.virtualKey = 255;  // no key value
  EXPECT_FALSE(desktop.PostKey(area, none));
  GtkWidget* loose = gtk_label_new("x");
  g_object_ref_sink(loose);
  EXPECT_FALSE(desktop.PostKey(loose, comma));
  EXPECT_FALSE(desktop.PostKey(nullptr, comma));
  g_object_unref(loose);
  g_object_unref(accel);
  gtk_widget_destroy(window);
}

}  // namespace
}  // namespace mv7::test
