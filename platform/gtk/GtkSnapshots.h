// Widgets that draw themselves outside GTK's drawing (a browser view paints through its own
// process) can give captures their pixels: GtkAppWindow::CaptureEditorArea paints each
// registered widget's snapshot over what drawing the widget tree left there.
// GTK thread only. Tests: tests/platform/gtk/GtkAppWindow_test.cpp (captures),
// tests/app/Main_test.cpp (the web view's, in a screenshot run).
#pragma once

#include <gtk/gtk.h>

#include <functional>

namespace mv7::platform {

// Returns a new surface of the widget's pixels at logical size (the caller destroys it), or null.
using WidgetSnapshot = std::function<cairo_surface_t*()>;

// Registers (or with an empty function removes) the snapshot of `widget`.
void SetWidgetSnapshot(GtkWidget* widget, WidgetSnapshot snapshot);
// Paints every registered, mapped descendant of `area` onto `cr` (in `area`'s coordinates).
void PaintWidgetSnapshots(GtkWidget* area, cairo_t* cr);

}  // namespace mv7::platform
