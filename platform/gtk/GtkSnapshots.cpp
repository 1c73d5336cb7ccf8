/*
 * Keeps one process-wide map from widget to snapshot function: SetWidgetSnapshot fills or clears
 * an entry, and PaintWidgetSnapshots draws each entry whose widget is mapped and sits at or under
 * the given area.
 */
#include "platform/gtk/GtkSnapshots.h"

#include <map>

namespace mv7::platform {

namespace {
std::map<GtkWidget*, WidgetSnapshot>& Snapshots() {
  static std::map<GtkWidget*, WidgetSnapshot> snapshots;
  return snapshots;
}
}  // namespace

void SetWidgetSnapshot(GtkWidget* widget, WidgetSnapshot snapshot) {
  if (snapshot) {
    Snapshots()[widget] = std::move(snapshot);
  } else {
    Snapshots().erase(widget);
  }
}

void PaintWidgetSnapshots(GtkWidget* area, cairo_t* cr) {
  // A copy: taking a snapshot runs the loop, which may add or remove widgets.
  const auto snapshots = Snapshots();
  for (const auto& [widget, snapshot] : snapshots) {
    // Hidden widgets and widgets outside area's tree are skipped; area itself counts as inside.
    if (!gtk_widget_get_mapped(widget) || (widget != area && !gtk_widget_is_ancestor(widget, area))) continue;
    int x = 0, y = 0;
    if (!gtk_widget_translate_coordinates(widget, area, 0, 0, &x, &y)) continue;
    cairo_surface_t* surface = snapshot();
    if (!surface) continue;
    cairo_save(cr);
    cairo_set_source_surface(cr, surface, x, y);
    cairo_paint(cr);
    cairo_restore(cr);
    // Each call returns a new surface, so it is destroyed here once painted.
    cairo_surface_destroy(surface);
  }
}

}  // namespace mv7::platform
