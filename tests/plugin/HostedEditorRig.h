// The plug-in object of a plug-in build with a VST 3 host played by the test: the host's window
// (a fake parent, present while the view is attached), and resize requests that the host either
// follows, reporting the new size back at once as a host's onSize does inside resizeView, or
// refuses. Links with a plug-in build's library (mv7_plugin_vst3, mv7_plugin_fx_plugin).
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plugin/EditorRig.h"

namespace mv7::test {

class HostedMorva7 final : public plugin::Morva7 {
 public:
  using Morva7::Morva7;
  iplug::EditorParent* EditorParentWindow() override { return attached ? &window : nullptr; }
  bool EditorResize(int width, int height) override {
    hostResizes.emplace_back(width, height);
    if (!follow) return false;
    window.SetClient(width, height);
    OnParentWindowResize(width, height);
    return true;
  }

  FakeEditorParent window;
  bool attached = false;
  bool follow = true;
  std::vector<std::pair<int, int>> hostResizes;
};

inline PluginHarness MakeHostedHarness() {
  return PluginHarness([](const iplug::InstanceInfo& info) { return std::make_unique<HostedMorva7>(info); });
}

inline HostedMorva7& Hosted(PluginHarness& h) { return h.Plugin<HostedMorva7>(); }

// An application message from the page.
inline bool SendHosted(PluginHarness& h, int tag, const std::string& payload) {
  return Hosted(h).OnMessage(tag, -1, static_cast<int>(payload.size()),
                             payload.empty() ? nullptr : payload.data());
}

// The host attaches the view to its window of `width` x `height` device pixels at `scale` and
// reports that size.
inline void Attach(PluginHarness& h, float scale, int width, int height) {
  HostedMorva7& p = Hosted(h);
  p.window.mScale = scale;
  p.window.SetClient(width, height);
  p.attached = true;
  h.OpenEditor();
  p.OnParentWindowResize(width, height);
}

inline void Detach(PluginHarness& h) {
  h.CloseEditor();
  Hosted(h).attached = false;
}

}  // namespace mv7::test
