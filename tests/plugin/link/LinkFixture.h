// Shared pieces of the link tests: a Morva-7 in the harness with the fake MIDI system's ports
// named (and opened), the unit's DAT messages, the page's port lists read back, and the log's
// text.
#pragma once

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "mkslink/DumpMachines.h"
#include "mkslink/DumpTestBytes.h"
#include "plugin/Morva7Fixture.h"
#include "presets/PresetActions.h"
#include "support/Logger.h"

namespace mv7::test {

inline plugin::Morva7& M(PluginHarness& h) { return h.Plugin<plugin::Morva7>(); }

// The unit's ports as the fake system lists them: its output is our input, and back.
inline constexpr const char* kUnitOut = "Unit:out 1";
inline constexpr const char* kUnitIn = "Unit:in 1";

inline void NameLinkPorts(PluginHarness& h) {
  h.MidiPorts().SetInputPorts({"Keyboard 1", kUnitOut});
  h.MidiPorts().SetOutputPorts({kUnitIn, "Morva-7:link out"});
}

// Editor open, processing, the reset's resend done.
inline void Ready(PluginHarness& h) {
  h.Reset(48000.0, 64);
  h.OpenEditor();
  h.Tick();
  h.TakeScripts();
}

// Editor open, both link ports open on the unit, the scripts so far forgotten.
inline void Linked(PluginHarness& h) {
  NameLinkPorts(h);
  Ready(h);
  M(h).MidiPortSelect(std::string(R"({"direction":"in","name":")") + kUnitOut + "\"}");
  M(h).MidiPortSelect(std::string(R"({"direction":"out","name":")") + kUnitIn + "\"}");
  h.TakeScripts();
}

inline std::vector<nlohmann::json> PortLists(const std::vector<std::string>& scripts) {
  std::vector<nlohmann::json> out;
  for (const PageMessage& m : MessagesIn(scripts)) {
    if (m.msgTag == plugin::Morva7::kMidiPortListTag) out.push_back(nlohmann::json::parse(m.Text()));
  }
  return out;
}

// The preset-action results the page got since the last call; the report that a file started
// going out (no end of anything) only when asked for.
inline std::vector<nlohmann::json> Results(PluginHarness& h, bool withSending = false) {
  std::vector<nlohmann::json> out;
  for (const PageMessage& m : MessagesIn(h.TakeScripts())) {
    if (m.msgTag != presets::kPresetActionResultTag) continue;
    nlohmann::json r = nlohmann::json::parse(m.Text());
    if (withSending || r.value("operation", "") != mkslink::kOpDumpFileSending) out.push_back(std::move(r));
  }
  return out;
}

inline std::string LogText() {
  std::ifstream in(Logger::Instance().Path());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace mv7::test
