// The module's own window inside the host's, which the editor program embeds into.
// - A plain X11 child of the host's window, made by the module on a connection of its own, so
//   the host's window never loses its child when a program dies: a host whose window goes with
//   its last child (a GTK 2 socket removes itself) keeps it, and a new program embeds into the
//   same window without a new attach.
// - It shows the page's background colour (page/src/theme.ts, colors.background) until a
//   program's window covers it, and one line of text when no program could be started, drawn
//   at the window's real size (a host may size it without telling the view); a click on it, or
//   its being shown again after the host hid it, asks to try again.
// - Made with XCB, loaded when the first window is made (dlopen): the module links no X
//   library, so scanners and headless hosts load it without one, and no process-wide Xlib
//   handler is touched: an error (the host destroyed its window) or a lost display only reaches
//   this connection, never the host's.
// Any one thread at a time (the caller holds the instance lock). Tests: tests/vst3/view.
#pragma once

#include <cstdint>
#include <string>

#include "vst3/EditorLink.h"

struct xcb_connection_t;

namespace mv7::vst3 {

class EmbedWindow {
 public:
  static constexpr std::uint32_t kBackground = kPageBackground;
  static constexpr std::uint32_t kTextColour = 0xE0E0E0;  // the page's text

  EmbedWindow() = default;
  ~EmbedWindow();
  EmbedWindow(const EmbedWindow&) = delete;
  EmbedWindow& operator=(const EmbedWindow&) = delete;

  // Whether X11 windows can be made here (XCB loads); the reason when not.
  static bool Available(std::string& reason);
  // Makes the window in `parent` at the parent's size, mapped. False with a reason when the
  // display or the parent cannot be reached (nothing is left behind then).
  bool Create(unsigned long parent, std::string& reason);
  bool Made() const { return mWindow != 0; }
  unsigned long Id() const { return mWindow; }
  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  void Resize(int width, int height);
  // Whether the window is still on the display (the host has not destroyed its window).
  bool StillThere();
  // One line drawn across the window from now on at its current size, kept through resizes
  // (the host's own too); empty: none.
  void ShowText(const std::string& line);
  // While a line shows: takes the window's events, draws the line again at a new size, and
  // says whether the user asked to try again (a click on the window, or the window shown again
  // after its host hid it). Asked a few times a second.
  bool TryAgainAsked();
  const std::string& Text() const { return mText; }
  // The window and its connection go; gone from the display when this returns.
  void Destroy();

 private:
  void DrawText();
  void DropEvents();

  xcb_connection_t* mConnection = nullptr;
  std::uint32_t mWindow = 0;
  std::uint32_t mPixmap = 0;  // the text's picture, the window's background while shown
  std::uint8_t mDepth = 0;
  std::uint32_t mBackgroundPixel = 0;
  std::uint32_t mTextPixel = 0;
  int mWidth = 0, mHeight = 0;
  std::string mText;
  bool mClicked = false, mShownAgain = false, mSizeChanged = false;
  bool mViewable = true;  // as last seen while a line shows
};

}  // namespace mv7::vst3
