// Typing on a program's window under the test's X server (XTEST): the key, with a modifier held
// when one is given. The focus goes to the window first. Link Xtst and X11.
#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace mv7::test {

inline void TypeKey(Display* d, Window w, KeySym key, KeySym modifier = 0) {
  XSetInputFocus(d, w, RevertToParent, CurrentTime);
  if (modifier) XTestFakeKeyEvent(d, XKeysymToKeycode(d, modifier), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, 0);
  XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, 0);
  if (modifier) XTestFakeKeyEvent(d, XKeysymToKeycode(d, modifier), False, 0);
  XFlush(d);
}

}  // namespace mv7::test
