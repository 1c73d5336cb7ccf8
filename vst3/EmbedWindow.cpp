/*
 * Creates and manages an X11 child window inside a host-supplied parent, calling XCB through
 * function pointers loaded at run time. Create opens a private connection, reads the parent's
 * geometry and visual to work out the background and text pixels, then makes and maps the child.
 * ShowText sets a line that DrawText paints into a pixmap used as the window's background.
 * TryAgainAsked is polled and reports clicks or re-showing noted by DropEvents or by its own
 * viewability check. Destroy releases everything and resets all state, so Create may be called
 * again.
 */
#include "vst3/EmbedWindow.h"

#include <dlfcn.h>
#include <xcb/xcb.h>
#include <xcb/xproto.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <mutex>

#include "support/Logger.h"

namespace mv7::vst3 {
namespace {

// The XCB functions used here, looked up once in the system's library.
struct Xcb {
  // clang-format off
#define MV7_XCB_FUNCTIONS(X)                                                                            \
  X(xcb_connect) X(xcb_connection_has_error) X(xcb_disconnect) X(xcb_generate_id) X(xcb_flush)          \
  X(xcb_poll_for_event) X(xcb_request_check) X(xcb_get_setup) X(xcb_setup_roots_iterator)               \
  X(xcb_screen_next) X(xcb_screen_allowed_depths_iterator) X(xcb_depth_next)                            \
  X(xcb_depth_visuals_iterator) X(xcb_visualtype_next) X(xcb_get_geometry) X(xcb_get_geometry_reply)    \
  X(xcb_get_window_attributes) X(xcb_get_window_attributes_reply) X(xcb_create_window_checked)          \
  X(xcb_map_window_checked) X(xcb_configure_window) X(xcb_change_window_attributes)                     \
  X(xcb_destroy_window_checked) X(xcb_clear_area) X(xcb_create_pixmap) X(xcb_free_pixmap)               \
  X(xcb_create_gc) X(xcb_change_gc) X(xcb_free_gc) X(xcb_poly_fill_rectangle) X(xcb_open_font_checked)  \
  X(xcb_close_font) X(xcb_query_font) X(xcb_query_font_reply) X(xcb_image_text_8)
  // clang-format on
#define MV7_XCB_MEMBER(name) decltype(&::name) name = nullptr;
  // Expands to one function-pointer member per listed name, typed from the XCB header's own
  // declaration so every call through it is type checked.
  MV7_XCB_FUNCTIONS(MV7_XCB_MEMBER)
#undef MV7_XCB_MEMBER
  bool ok = false;
  // Set only when loading fails; Available hands it to callers.
  std::string reason;
};

// Loading runs once per process under call_once, so concurrent first callers wait and later calls
// only return the shared table.
const Xcb& Api() {
  static Xcb xcb;
  static std::once_flag once;
  std::call_once(once, [] {
    // RTLD_LOCAL keeps the library's symbols out of the global namespace; the handle is never
    // closed.
    void* lib = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
      const char* error = ::dlerror();
      xcb.reason = std::string("libxcb.so.1 does not load: ") + (error ? error : "?");
      return;
    }
// Stops at the first missing symbol, leaving ok false with that symbol named in reason.
#define MV7_XCB_LOOKUP(name)                                           \
  xcb.name = reinterpret_cast<decltype(&::name)>(::dlsym(lib, #name)); \
  if (!xcb.name) {                                                     \
    xcb.reason = "libxcb.so.1 has no " #name;                          \
    return;                                                            \
  }
    MV7_XCB_FUNCTIONS(MV7_XCB_LOOKUP)
#undef MV7_XCB_LOOKUP
    xcb.ok = true;  // kept loaded for the module's life
  });
  return xcb;
}

// A colour (0xRRGGBB) as a pixel of `visual`; a visual without colour masks takes `fallback`.
std::uint32_t PixelOf(const xcb_visualtype_t* visual, std::uint8_t depth, std::uint32_t rgb,
                      std::uint32_t fallback) {
  // Pseudo-colour and other indexed visuals have no masks to scale into, so the screen's own black
  // or white pixel is used.
  if (!visual ||
      (visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR && visual->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
    return fallback;
  // Scales an 8-bit value to the mask's width, rounded, then shifts it into place; a 5-bit red
  // mask 0xF800 gives shift 11 and max 31, so 255 maps to 31 (0xF800) and 128 to (3968+127)/255 =
  // 16.
  const auto channel = [](std::uint32_t mask, std::uint32_t value) -> std::uint32_t {
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const std::uint32_t max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
  };
  std::uint32_t pixel = channel(visual->red_mask, (rgb >> 16) & 0xff) |
                        channel(visual->green_mask, (rgb >> 8) & 0xff) |
                        channel(visual->blue_mask, rgb & 0xff);
  // The bits no colour takes are alpha in a 32-bit visual: opaque.
  const std::uint32_t all = depth >= 32 ? 0xffffffffu : ((1u << depth) - 1u);
  // For depth 32 with 8-bit masks covering 0xFFFFFF, the remaining 0xFF000000 is set; at depth 24
  // no bits remain.
  pixel |= all & ~(visual->red_mask | visual->green_mask | visual->blue_mask);
  return pixel;
}

}  // namespace

// Calling this triggers the one-time library load.
bool EmbedWindow::Available(std::string& reason) {
  const Xcb& x = Api();
  if (!x.ok) reason = x.reason;
  return x.ok;
}

EmbedWindow::~EmbedWindow() { Destroy(); }

bool EmbedWindow::Create(unsigned long parent, std::string& reason) {
  // Any earlier window and connection are released first, so a repeated Create never leaks one.
  Destroy();
  if (!Available(reason)) return false;
  const Xcb& x = Api();
  mConnection = x.xcb_connect(nullptr, nullptr);
  // xcb_connect returns an error connection rather than null on failure; mConnection is kept so
  // Destroy can disconnect it.
  if (x.xcb_connection_has_error(mConnection)) {
    const char* display = std::getenv("DISPLAY");
    reason = std::string("no connection to the display ") + (display ? display : "(none named)");
    Destroy();
    return false;
  }
  const auto parentId = static_cast<xcb_window_t>(parent);
  // With a null error pointer, a failed request yields a null reply, which the check below
  // catches.
  xcb_get_geometry_reply_t* geometry =
      x.xcb_get_geometry_reply(mConnection, x.xcb_get_geometry(mConnection, parentId), nullptr);
  xcb_get_window_attributes_reply_t* attributes = x.xcb_get_window_attributes_reply(
      mConnection, x.xcb_get_window_attributes(mConnection, parentId), nullptr);
  // An InputOnly parent cannot have a drawable InputOutput child.
  if (!geometry || !attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT) {
    reason = "the host's window is not on the display or cannot show anything";
    std::free(geometry);
    std::free(attributes);
    Destroy();
    return false;
  }
  mDepth = geometry->depth;
  // X rejects windows with a zero side, so each size is at least 1.
  mWidth = std::max<int>(1, geometry->width);
  mHeight = std::max<int>(1, geometry->height);
  const xcb_visualid_t visualId = attributes->visual;
  std::free(geometry);
  std::free(attributes);

  // The parent's visual, for its colour masks; the parent's screen's black and white otherwise.
  const xcb_visualtype_t* visual = nullptr;
  std::uint32_t black = 0, white = 0xffffff;
  // The loops end as soon as a visual matches; the inner break leaves only the visual loop, and
  // the `!visual` conditions stop the outer two.
  for (auto screens = x.xcb_setup_roots_iterator(x.xcb_get_setup(mConnection)); screens.rem && !visual;
       x.xcb_screen_next(&screens)) {
    for (auto depths = x.xcb_screen_allowed_depths_iterator(screens.data); depths.rem && !visual;
         x.xcb_depth_next(&depths))
      for (auto visuals = x.xcb_depth_visuals_iterator(depths.data); visuals.rem;
           x.xcb_visualtype_next(&visuals))
        if (visuals.data->visual_id == visualId) {
          visual = visuals.data;
          black = screens.data->black_pixel;
          white = screens.data->white_pixel;
          break;
        }
  }
  // The screen's black and white are fallbacks used only when no colour masks can be used.
  mBackgroundPixel = PixelOf(visual, mDepth, kBackground, black);
  mTextPixel = PixelOf(visual, mDepth, kTextColour, white);

  mWindow = x.xcb_generate_id(mConnection);
  // Its size as the host sets it (a host may size it itself, never telling the view), its
  // clicks (the program's plug takes its own) and its being shown again.
  const std::uint32_t values[] = {mBackgroundPixel, 0,
                                  XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_BUTTON_PRESS};
  // X reads the value list in increasing mask-bit order: back pixel, border pixel (0), then the
  // event mask, matching `values`.
  xcb_generic_error_t* error = x.xcb_request_check(
      mConnection,
      x.xcb_create_window_checked(mConnection, XCB_COPY_FROM_PARENT, mWindow, parentId, 0, 0,
                                  static_cast<std::uint16_t>(mWidth), static_cast<std::uint16_t>(mHeight), 0,
                                  XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                                  XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK, values));
  if (error) {
    reason = "no window could be made in the host's (X error " + std::to_string(error->error_code) + ")";
    std::free(error);
    // Cleared so Destroy does not try to destroy a window that was never made.
    mWindow = 0;
    Destroy();
    return false;
  }
  // Shown when this returns: the host sees the page's background from the start.
  std::free(x.xcb_request_check(mConnection, x.xcb_map_window_checked(mConnection, mWindow)));
  return true;
}

void EmbedWindow::Resize(int width, int height) {
  // Ignored before Create or for non-positive sizes.
  if (!mWindow || width <= 0 || height <= 0) return;
  // Caps each side so it fits the 16-bit sizes sent to the server.
  width = std::min(width, 32767);
  height = std::min(height, 32767);
  if (width == mWidth && height == mHeight) return;
  const Xcb& x = Api();
  mWidth = width;
  mHeight = height;
  const std::uint32_t values[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
  x.xcb_configure_window(mConnection, mWindow, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
  // The text's pixmap is sized to the window, so it is rebuilt at the new size.
  if (!mText.empty()) DrawText();
  x.xcb_flush(mConnection);
  // Notify events caused by this resize are drained now, so the window's own configure does not
  // mark a size change later.
  DropEvents();
}

bool EmbedWindow::StillThere() {
  if (!mWindow) return false;
  const Xcb& x = Api();
  xcb_get_geometry_reply_t* geometry =
      x.xcb_get_geometry_reply(mConnection, x.xcb_get_geometry(mConnection, mWindow), nullptr);
  // A null reply means the window id no longer exists on the server, typically because the host
  // destroyed its parent.
  const bool there = geometry != nullptr;
  std::free(geometry);
  DropEvents();
  return there;
}

void EmbedWindow::ShowText(const std::string& line) {
  // 250 characters fit the single length byte that xcb_image_text_8 takes.
  mText = line.substr(0, 250);
  if (!mWindow) return;
  // Events are drained first so the geometry queried next is the newest size and not overwritten
  // by an older configure event.
  DropEvents();
  // Drawn at the size the window has now, whoever gave it.
  const Xcb& x = Api();
  if (xcb_get_geometry_reply_t* geometry =
          x.xcb_get_geometry_reply(mConnection, x.xcb_get_geometry(mConnection, mWindow), nullptr)) {
    mWidth = std::max<int>(1, geometry->width);
    mHeight = std::max<int>(1, geometry->height);
    std::free(geometry);
  }
  mViewable = true;
  // Clicks and maps seen before this line was set do not count as requests to try again.
  mClicked = mShownAgain = false;
  DrawText();
  x.xcb_flush(mConnection);
}

bool EmbedWindow::TryAgainAsked() {
  if (!mWindow) return false;
  const Xcb& x = Api();
  DropEvents();
  // Viewability is polled because an ancestor being unmapped sends no event to this window; the
  // transition from not viewable to viewable counts as shown again.
  if (!mText.empty()) {
    // Hidden with its host's window (no event says so) and shown again.
    xcb_get_window_attributes_reply_t* attributes = x.xcb_get_window_attributes_reply(
        mConnection, x.xcb_get_window_attributes(mConnection, mWindow), nullptr);
    const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (viewable && !mViewable) mShownAgain = true;
    mViewable = viewable;
  }
  // A size change noted by DropEvents is redrawn only while text shows; the flag is cleared either
  // way.
  if (mSizeChanged && !mText.empty()) {
    DrawText();
    x.xcb_flush(mConnection);
  }
  mSizeChanged = false;
  // Both flags are reset after each call, so each click or re-show is reported once.
  const bool asked = !mText.empty() && (mClicked || mShownAgain);
  mClicked = mShownAgain = false;
  return asked;
}

// The line, centred, on a picture of the window's size that the server paints the window with,
// so no expose needs an answer from here.
void EmbedWindow::DrawText() {
  const Xcb& x = Api();
  // The old pixmap id is released before building a new one; with empty text the window falls back
  // to the plain background pixel.
  if (mPixmap) x.xcb_free_pixmap(mConnection, mPixmap);
  mPixmap = 0;
  if (!mText.empty()) {
    mPixmap = x.xcb_generate_id(mConnection);
    x.xcb_create_pixmap(mConnection, mDepth, mPixmap, mWindow, static_cast<std::uint16_t>(mWidth),
                        static_cast<std::uint16_t>(mHeight));
    const xcb_gcontext_t gc = x.xcb_generate_id(mConnection);
    const std::uint32_t fill[] = {mBackgroundPixel};
    x.xcb_create_gc(mConnection, gc, mPixmap, XCB_GC_FOREGROUND, fill);
    const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(mWidth), static_cast<std::uint16_t>(mHeight)};
    x.xcb_poly_fill_rectangle(mConnection, mPixmap, gc, 1, &all);
    // The server's "fixed" font, else the GC's own (the server's default).
    const xcb_font_t font = x.xcb_generate_id(mConnection);
    xcb_generic_error_t* error =
        x.xcb_request_check(mConnection, x.xcb_open_font_checked(mConnection, font, 5, "fixed"));
    const bool fontOpen = error == nullptr;
    std::free(error);
    // Fallback metrics used when the font does not open or cannot be queried.
    int charWidth = 6, ascent = 10, descent = 3;
    if (fontOpen) {
      if (xcb_query_font_reply_t* info =
              x.xcb_query_font_reply(mConnection, x.xcb_query_font(mConnection, font), nullptr)) {
        // Kept at least 1 so the text width never comes out as zero.
        charWidth = std::max<int>(1, info->max_bounds.character_width);
        ascent = info->font_ascent;
        descent = info->font_descent;
        std::free(info);
      }
    }
    // Values follow mask-bit order; when the font did not open, its bit is absent and the third
    // value is not read.
    const std::uint32_t text[] = {mTextPixel, mBackgroundPixel, font};
    x.xcb_change_gc(mConnection, gc,
                    XCB_GC_FOREGROUND | XCB_GC_BACKGROUND | (fontOpen ? std::uint32_t{XCB_GC_FONT} : 0u),
                    text);
    const int textWidth = charWidth * static_cast<int>(mText.size());
    // For a 400x100 window, 20 characters at width 6 give left = (400-120)/2 = 140, and ascent 10,
    // descent 3 give baseline (100+10-3)/2 = 53; left is at least 8 and the baseline at least
    // ascent.
    const int left = std::max(8, (mWidth - textWidth) / 2);
    const int baseline = std::max(ascent, (mHeight + ascent - descent) / 2);
    // Image text fills each glyph's cell with the GC background, so the text sits on the page
    // colour.
    x.xcb_image_text_8(mConnection, static_cast<std::uint8_t>(mText.size()), mPixmap, gc,
                       static_cast<std::int16_t>(left), static_cast<std::int16_t>(baseline), mText.c_str());
    x.xcb_free_gc(mConnection, gc);
    if (fontOpen) x.xcb_close_font(mConnection, font);
  }
  // The server repaints exposed areas from this background itself.
  const std::uint32_t background[] = {mPixmap ? mPixmap : mBackgroundPixel};
  x.xcb_change_window_attributes(mConnection, mWindow, mPixmap ? XCB_CW_BACK_PIXMAP : XCB_CW_BACK_PIXEL,
                                 background);
  // A zero width and height clears to the window's far edges, repainting it with the new
  // background at once.
  x.xcb_clear_area(mConnection, 0, mWindow, 0, 0, 0, 0);
}

// The window's events are noted for TryAgainAsked; errors of requests nobody waits on (the host
// destroyed its window meanwhile) arrive as events too, and are let go.
void EmbedWindow::DropEvents() {
  if (!mConnection) return;
  const Xcb& x = Api();
  while (xcb_generic_event_t* event = x.xcb_poll_for_event(mConnection)) {
    // The top bit marks events sent by another client; masking it lets those match too. Errors
    // have response type 0 and fall to the default case.
    switch (event->response_type & 0x7f) {
      case XCB_CONFIGURE_NOTIFY: {
        const auto* configure = reinterpret_cast<const xcb_configure_notify_event_t*>(event);
        // Only this window's own configure events with a real change mark a redraw.
        if (configure->window == mWindow && (configure->width != mWidth || configure->height != mHeight)) {
          mWidth = std::max<int>(1, configure->width);
          mHeight = std::max<int>(1, configure->height);
          mSizeChanged = true;
        }
        break;
      }
      case XCB_BUTTON_PRESS:
        if (!mText.empty()) mClicked = true;
        break;
      case XCB_MAP_NOTIFY:
        if (!mText.empty()) mShownAgain = true;
        break;
      default:
        break;
    }
    // Each polled event is heap memory owned by the caller.
    std::free(event);
  }
}

void EmbedWindow::Destroy() {
  if (mConnection) {
    const Xcb& x = Api();
    if (mPixmap) x.xcb_free_pixmap(mConnection, mPixmap);
    // Checked: the window is gone from the display when this returns.
    if (mWindow)
      std::free(x.xcb_request_check(mConnection, x.xcb_destroy_window_checked(mConnection, mWindow)));
    x.xcb_disconnect(mConnection);
  }
  mConnection = nullptr;
  mWindow = 0;
  mPixmap = 0;
  mWidth = mHeight = 0;
  mText.clear();
  mClicked = mShownAgain = mSizeChanged = false;
  // Back to its initial true, so a fresh ShowText starts as if the window was last seen viewable.
  mViewable = true;
}

}  // namespace mv7::vst3
