/*
 * Builds the top-level GTK window, turns its GTK signals into calls on the AppWindowEvents the
 * owner set, and converts between the editor area's logical size and the window's. Every size
 * handed to or read from GTK for the whole window has the menu bar's height added or taken away,
 * so callers deal only in editor-area sizes. The signal handlers share three pieces of state: the
 * last reported area size (mReported), the window-state flags (mState) that decide whether a
 * resize counts as maximised, and whether the first frame has been announced (mFrameTold). Each
 * call into the owner goes through GuardedCall and is skipped once mEvents is null.
 */
#include "platform/gtk/GtkAppWindow.h"

#include <algorithm>
#include <optional>

#include "platform/gtk/GtkSnapshots.h"
#include "platform/gtk/GtkToolkit.h"

namespace mv7::platform {

namespace {

// X11 sizes are 16-bit: larger hints are cut to what the server can take.
constexpr int kLargestWindowSide = 32767;

// Installs the editor area's background once per process on the default screen. The screen keeps
// its own reference to the provider, so dropping ours at the end leaves the style in place.
// Widgets named "mv7-editor-area" pick it up by that name.
void InstallEditorAreaStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* css = gtk_css_provider_new();
  // Dark like the editor's panels, so the area never flashes white before the view paints.
  gtk_css_provider_load_from_data(css, "#mv7-editor-area { background-color: #1d1f21; }", -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

GtkAppWindow::GtkAppWindow(const std::string& title) {
  InstallEditorAreaStyle();
  mWindow = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(mWindow), title.c_str());

  // One accel group serves both the window and the File menu, so Ctrl+, works anywhere in the
  // window. The window holds its own reference, which is why ours is dropped once the menu is
  // built.
  GtkAccelGroup* accel = gtk_accel_group_new();
  gtk_window_add_accel_group(GTK_WINDOW(mWindow), accel);

  mMenuBar = gtk_menu_bar_new();
  GtkWidget* fileItem = gtk_menu_item_new_with_mnemonic("_File");
  GtkWidget* fileMenu = gtk_menu_new();
  gtk_menu_set_accel_group(GTK_MENU(fileMenu), accel);
  GtkWidget* prefsItem = gtk_menu_item_new_with_mnemonic("_Preferences...");
  // GTK_ACCEL_VISIBLE draws Ctrl+, beside the item, and the shortcut activates the item like a
  // click, through the same "activate" handler.
  gtk_widget_add_accelerator(prefsItem, "activate", accel, GDK_KEY_comma, GDK_CONTROL_MASK,
                             GTK_ACCEL_VISIBLE);
  GtkWidget* quitItem = gtk_menu_item_new_with_mnemonic("_Quit");
  gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), prefsItem);
  gtk_menu_shell_append(GTK_MENU_SHELL(fileMenu), quitItem);
  gtk_menu_item_set_submenu(GTK_MENU_ITEM(fileItem), fileMenu);
  gtk_menu_shell_append(GTK_MENU_SHELL(mMenuBar), fileItem);
  g_object_unref(accel);

  // Named so the CSS rule above matches it. Expanding both ways, it takes all the room the menu
  // bar leaves.
  mEditorArea = gtk_event_box_new();
  gtk_widget_set_name(mEditorArea, "mv7-editor-area");
  gtk_widget_set_hexpand(mEditorArea, TRUE);
  gtk_widget_set_vexpand(mEditorArea, TRUE);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), mMenuBar, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(box), mEditorArea, TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(mWindow), box);
  // Only the contents are shown here; the window itself stays hidden until ShowCentred.
  gtk_widget_show_all(box);

  // Handlers get `this` as their data. The destructor removes those on the window and the editor
  // area by that data before it destroys the window.
  g_signal_connect(prefsItem, "activate", G_CALLBACK(OnPreferencesItem), this);
  g_signal_connect(quitItem, "activate", G_CALLBACK(OnQuitItem), this);
  g_signal_connect(mWindow, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(mWindow, "window-state-event", G_CALLBACK(OnWindowState), this);
  g_signal_connect(mWindow, "notify::scale-factor", G_CALLBACK(OnScaleFactor), this);
  // The window manager publishes its frame's extents on the window once it shows (a property).
  gtk_widget_add_events(mWindow, GDK_STRUCTURE_MASK | GDK_PROPERTY_CHANGE_MASK);
  // Either a property change (the window manager writing its extents) or the map can be the moment
  // the frame becomes known. OnFrameMayBeKnown checks on both and acts only the first time.
  g_signal_connect(mWindow, "property-notify-event", G_CALLBACK(OnFrameMayBeKnown), this);
  g_signal_connect(mWindow, "map-event", G_CALLBACK(OnFrameMayBeKnown), this);
  // Listens on the editor area, not the window, so reported sizes already leave out the menu bar.
  g_signal_connect(mEditorArea, "size-allocate", G_CALLBACK(OnAreaAllocate), this);
}

// Events are cut off and the handlers on the window and the area removed first, so nothing that
// destroying the window sets off reaches the owner or this object.
GtkAppWindow::~GtkAppWindow() {
  mEvents = nullptr;
  g_signal_handlers_disconnect_by_data(mWindow, this);
  g_signal_handlers_disconnect_by_data(mEditorArea, this);
  gtk_widget_destroy(mWindow);
}

// Uses the larger of the minimum and natural heights, so the space added for the menu bar is never
// less than it asks for. For example, a minimum of 24 and a natural of 27 give 27.
int GtkAppWindow::MenuBarHeight() const {
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(mMenuBar, &minimum, &natural);
  return std::max(minimum, natural);
}

// The window gets both a default size (used when it first shows) and a resize (used once it
// shows), each the area plus the menu bar. An area of 800x600 with a 27-pixel menu bar asks for
// 800x627. mRequested answers EditorAreaSize until the area is realized.
void GtkAppWindow::SetEditorAreaSize(LogicalSize size) {
  mRequested = size;
  const int height = size.height + MenuBarHeight();
  gtk_window_set_default_size(GTK_WINDOW(mWindow), size.width, height);
  gtk_window_resize(GTK_WINDOW(mWindow), size.width, height);
}

// Before realization GTK has allocated nothing, so the last requested size is returned.
LogicalSize GtkAppWindow::EditorAreaSize() const {
  if (!gtk_widget_get_realized(mEditorArea)) return mRequested;
  return {gtk_widget_get_allocated_width(mEditorArea), gtk_widget_get_allocated_height(mEditorArea)};
}

void GtkAppWindow::SetEditorAreaLimits(LogicalSize minimum, LogicalSize maximum) {
  mMinimum = minimum;
  mMaximum = maximum;
  ApplyLimits();
}

// Reads the window manager's _NET_FRAME_EXTENTS property and turns the four extents into the
// frame's total width and height in logical pixels. It returns none when the window has no
// GdkWindow, the property is absent, or the data is not four 32-bit values.
std::optional<LogicalSize> GtkAppWindow::PublishedFrameSize() const {
  GdkWindow* gdkWindow = gtk_widget_get_window(mWindow);
  if (!gdkWindow) return std::nullopt;
  GdkAtom type = GDK_NONE;
  gint format = 0, length = 0;
  guchar* data = nullptr;
  // Left, right, top, bottom in device pixels: 16 bytes asked for, handed over as longs.
  const bool got = gdk_property_get(gdkWindow, gdk_atom_intern_static_string("_NET_FRAME_EXTENTS"),
                                    gdk_atom_intern_static_string("CARDINAL"), 0, 4 * 4, FALSE, &type,
                                    &format, &length, &data);
  std::optional<LogicalSize> frame;
  // Format-32 property data arrives as an array of C longs, so four values need 4 * sizeof(long)
  // bytes: 32 on a 64-bit system.
  if (got && data && format == 32 && length >= gint(4 * sizeof(long))) {
    const auto* extents = reinterpret_cast<const long*>(data);
    const long scale = std::max(1, gtk_widget_get_scale_factor(mWindow));
    // Negative extents count as zero, and the division rounds up so a partly covered logical pixel
    // still counts. At scale 2, left 3 plus right 3 is 6 device pixels, 3 logical; left 3 plus
    // right 2 is 5, and (5 + 1) / 2 = 3.
    const auto logical = [scale](long device) { return int((std::max(0L, device) + scale - 1) / scale); };
    frame = LogicalSize{logical(extents[0] + extents[1]), logical(extents[2] + extents[3])};
  }
  g_free(data);
  return frame;
}

LogicalSize GtkAppWindow::FrameSize() const {
  GdkWindow* gdkWindow = gtk_widget_get_window(mWindow);
  // An unmapped window has no frame yet.
  if (!gdkWindow || !gtk_widget_get_mapped(mWindow)) return {};
  if (const auto published = PublishedFrameSize()) return *published;
  // A window manager that publishes no extents: what its frame window adds.
  GdkRectangle frame{};
  gdk_window_get_frame_extents(gdkWindow, &frame);
  // The frame rectangle minus the window's own size, never negative. A 1924x1063 frame around a
  // 1920x1040 window adds {4, 23}.
  return {std::max(0, frame.width - gdk_window_get_width(gdkWindow)),
          std::max(0, frame.height - gdk_window_get_height(gdkWindow))};
}

// Picks the monitor the window is on, else the primary one, else the first one. It returns that
// monitor's work area minus the frame and the menu bar, or {0, 0} when no monitor or no usable
// work area is known.
LogicalSize GtkAppWindow::EditorAreaRoom() const {
  GdkDisplay* display = gtk_widget_get_display(mWindow);
  GdkWindow* gdkWindow = gtk_widget_get_window(mWindow);
  GdkMonitor* monitor = gdkWindow ? gdk_display_get_monitor_at_window(display, gdkWindow) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return {};
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);  // application (logical) pixels
  if (area.width <= 0 || area.height <= 0) return {};
  const LogicalSize frame = FrameSize();
  // Each side stays at 1 or more. A 1920x1050 work area with a {0, 37} frame and a 27-pixel menu
  // bar leaves {1920, 986}.
  return {std::max(1, area.width - frame.width), std::max(1, area.height - frame.height - MenuBarHeight())};
}

// Turns the area limits into window geometry hints. Heights gain the menu bar, every value is kept
// within 1..kLargestWindowSide, and the maxima are never below the minima. The defaults {1, 1} and
// {100000, 100000} with a 27-pixel menu bar give a minimum of 1x28 and a maximum of 32767x32767.
void GtkAppWindow::ApplyLimits() {
  const int menu = MenuBarHeight();
  GdkGeometry g{};
  g.min_width = std::clamp(mMinimum.width, 1, kLargestWindowSide);
  g.min_height = std::clamp(mMinimum.height + menu, 1, kLargestWindowSide);
  g.max_width = std::clamp(mMaximum.width, g.min_width, kLargestWindowSide);
  g.max_height = std::clamp(mMaximum.height + menu, g.min_height, kLargestWindowSide);
  gtk_window_set_geometry_hints(GTK_WINDOW(mWindow), nullptr, &g,
                                GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

// GTK's scale factor is an integer; a reported value of 0 or less becomes 1.
double GtkAppWindow::ScaleFactor() const { return std::max(1, gtk_widget_get_scale_factor(mWindow)); }

// The position is set before the window shows, so centring applies to its first map.
void GtkAppWindow::ShowCentred() {
  gtk_window_set_position(GTK_WINDOW(mWindow), GTK_WIN_POS_CENTER);
  gtk_widget_show(mWindow);
}

void GtkAppWindow::Present() { gtk_window_present(GTK_WINDOW(mWindow)); }

// Fills `image` with the editor area's pixels at device resolution, as RGBA bytes row after row
// with no padding. It returns false, leaving `image` as it was, when the area is unrealized or has
// no size, or when neither way of capturing works.
bool GtkAppWindow::CaptureEditorArea(RgbaImage& image) {
  if (!gtk_widget_get_realized(mEditorArea)) return false;
  const int w = gtk_widget_get_allocated_width(mEditorArea);
  const int h = gtk_widget_get_allocated_height(mEditorArea);
  if (w <= 0 || h <= 0) return false;
  const int scale = std::max(1, gtk_widget_get_scale_factor(mEditorArea));

  // First choice: render the area off-screen, as a print of the window would.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
  cairo_surface_set_device_scale(surface, scale, scale);
  cairo_t* cr = cairo_create(surface);
  gtk_widget_draw(mEditorArea, cr);
  // A browser view paints through its own process: drawing the tree leaves it blank.
  PaintWidgetSnapshots(mEditorArea, cr);
  const bool drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  if (drawn && cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    const int pw = cairo_image_surface_get_width(surface);
    const int ph = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    image.width = pw;
    image.height = ph;
    image.pixels.resize(std::size_t(pw) * std::size_t(ph) * 4);
    for (int y = 0; y < ph; ++y) {
      // Rows are read through the stride, which may exceed the width times four, and are written
      // out packed.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
      std::uint8_t* out = &image.pixels[std::size_t(y) * std::size_t(pw) * 4];
      for (int x = 0; x < pw; ++x) {
        // Premultiplied ARGB in native order; the area is opaque, so no division is needed.
        const std::uint32_t p = row[x];
        // Splits each native-order ARGB word by shifts into R, G, B and A bytes, so the result
        // does not depend on the machine's byte order.
        out[x * 4 + 0] = std::uint8_t(p >> 16);
        out[x * 4 + 1] = std::uint8_t(p >> 8);
        out[x * 4 + 2] = std::uint8_t(p);
        out[x * 4 + 3] = std::uint8_t(p >> 24);
      }
    }
    cairo_surface_destroy(surface);
    return true;
  }
  cairo_surface_destroy(surface);

  // Second choice: what the screen shows of the area.
  GdkWindow* gdkWindow = gtk_widget_get_window(mEditorArea);
  GtkAllocation a{};
  gtk_widget_get_allocation(mEditorArea, &a);
  const int x0 = gtk_widget_get_has_window(mEditorArea) ? 0 : a.x;
  const int y0 = gtk_widget_get_has_window(mEditorArea) ? 0 : a.y;
  GdkPixbuf* pixbuf = gdkWindow ? gdk_pixbuf_get_from_window(gdkWindow, x0, y0, w, h) : nullptr;
  if (!pixbuf) return false;
  // Gives the capture an opaque alpha channel when it has none, so every row holds four bytes per
  // pixel, as the copy below expects.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  g_object_unref(pixbuf);
  if (!rgba) return false;
  const int pw = gdk_pixbuf_get_width(rgba), ph = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* data = gdk_pixbuf_read_pixels(rgba);
  image.width = pw;
  image.height = ph;
  image.pixels.resize(std::size_t(pw) * std::size_t(ph) * 4);
  // Only pw * 4 bytes of each row are copied, which drops any padding the rowstride adds.
  for (int y = 0; y < ph; ++y) {
    std::copy_n(data + std::size_t(y) * std::size_t(stride), std::size_t(pw) * 4,
                &image.pixels[std::size_t(y) * std::size_t(pw) * 4]);
  }
  g_object_unref(rgba);
  return true;
}

// The menu handlers only forward the command; what Preferences or Quit then do is up to the owner.
void GtkAppWindow::OnPreferencesItem(GtkMenuItem*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  GuardedCall("MainWindow", [w] {
    if (w->mEvents) w->mEvents->OnCommand(AppCommand::kPreferences);
  });
}

void GtkAppWindow::OnQuitItem(GtkMenuItem*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  GuardedCall("MainWindow", [w] {
    if (w->mEvents) w->mEvents->OnCommand(AppCommand::kQuit);
  });
}

gboolean GtkAppWindow::OnDelete(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  GuardedCall("MainWindow", [w] {
    if (w->mEvents) w->mEvents->OnCloseRequested();
  });
  return TRUE;  // the owner destroys the window
}

// Reports only when the allocated size actually changes, tagged maximised or restored from the
// last window-state event. mReported is kept for the minimise report.
void GtkAppWindow::OnAreaAllocate(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  const LogicalSize size{allocation->width, allocation->height};
  if (size == w->mReported) return;
  w->mReported = size;
  const SizeKind kind = (w->mState & GDK_WINDOW_STATE_MAXIMIZED) ? SizeKind::kMaximized : SizeKind::kRestored;
  GuardedCall("MainWindow", [w, size, kind] {
    if (w->mEvents) w->mEvents->OnEditorAreaResized(size, kind);
  });
}

// Records the new state for OnAreaAllocate. It reports a minimise, with the last reported size,
// only on the change into the iconified state. Returning FALSE lets other handlers see the event
// too.
gboolean GtkAppWindow::OnWindowState(GtkWidget*, GdkEventWindowState* event, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  w->mState = event->new_window_state;
  if ((event->changed_mask & GDK_WINDOW_STATE_ICONIFIED) &&
      (event->new_window_state & GDK_WINDOW_STATE_ICONIFIED)) {
    GuardedCall("MainWindow", [w] {
      if (w->mEvents) w->mEvents->OnEditorAreaResized(w->mReported, SizeKind::kMinimized);
    });
  }
  return FALSE;
}

// Runs on any change of the window's scale factor and passes on the new factor, clamped to at
// least 1.
void GtkAppWindow::OnScaleFactor(GObject*, GParamSpec*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  GuardedCall("MainWindow", [w] {
    if (w->mEvents) w->mEvents->OnScaleChanged(w->ScaleFactor());
  });
}

// Sends OnRoomChanged at most once. mFrameTold is set as soon as the window manager has published
// any extents, but an all-zero frame changes no room, so nothing is sent for it.
gboolean GtkAppWindow::OnFrameMayBeKnown(GtkWidget*, GdkEvent*, gpointer self) {
  auto* w = static_cast<GtkAppWindow*>(self);
  // Told once, for the frame the window first shows in: later changes (maximising drops the
  // borders, restoring brings them back) come with sizes of the window manager's own.
  if (w->mFrameTold || !gtk_widget_get_mapped(w->mWindow)) return FALSE;
  const std::optional<LogicalSize> frame = w->PublishedFrameSize();
  if (!frame) return FALSE;
  w->mFrameTold = true;
  if (*frame == LogicalSize{}) return FALSE;
  GuardedCall("MainWindow", [w] {
    if (w->mEvents) w->mEvents->OnRoomChanged();
  });
  return FALSE;
}

}  // namespace mv7::platform
