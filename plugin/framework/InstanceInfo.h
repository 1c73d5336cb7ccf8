// What a framework class is given when a plug-in object is made: the platform services the
// object talks to. The standalone host, the VST 3 module and the test harness each fill it
// with their own. A service left null is absent: no idle timer runs, no editor view opens.
#pragma once

#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/MidiPorts.h"
#include "platform/MidiStack.h"
#include "platform/UiLoop.h"
#include "platform/WebView.h"

namespace iplug {

struct InstanceInfo {
  mv7::platform::UiLoop* uiLoop = nullptr;            // runs the 20 ms idle timer
  mv7::platform::WebViewFactory* webViews = nullptr;  // makes the editor's web view
  mv7::platform::Desktop* desktop = nullptr;          // opens the page's web links
  mv7::platform::Dialogs* dialogs = nullptr;          // file choosers (none: every one is cancelled)
  mv7::platform::MidiPorts* midiPorts = nullptr;      // the hardware link's own MIDI ports
  mv7::platform::MidiStack* midiStack = nullptr;      // asked by the MIDI stack's start-up report
  // The page's start lists the patch library on a worker thread of the object's own and hands
  // the listing to the UI loop (a host's GUI thread must not wait for files); false: listed at
  // once on the calling thread.
  bool listLibraryInBackground = false;
};

}  // namespace iplug
