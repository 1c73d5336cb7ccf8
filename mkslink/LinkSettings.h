// The link's settings as the page and the files carry them: the port choice the page sends
// (tag 209), the port list it is told (tag 208), and standalone-midi.json, which keeps the
// standalone program's port names and the unit number across a restart. Pure functions: the
// plug-in object (plugin/Morva7Link.cpp) does the opening, sending and saving.
// Tests: tests/mkslink/LinkSettings_test.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace mv7::mkslink {

inline constexpr int kMaxMksUnit = 15;  // the unit answers on MIDI channel unit + 1
inline constexpr const char* kStandaloneMidiFile = "standalone-midi.json";

// A port choice from the page: {"direction": "in"|"out", "name": text} ("" closes), or
// {"direction": "unit", "unit": 0..15}. Anything else is kNone.
struct PortSelectRequest {
  enum Kind { kNone, kIn, kOut, kUnit };
  Kind kind = kNone;
  std::string name;
  int unit = 0;
};
PortSelectRequest ParsePortSelect(std::string_view payload);

// The unit a JSON value names: an integer 0..15, else `fallback`.
int MksUnitFromJson(const nlohmann::json* value, int fallback);

struct PortListState {
  std::vector<std::string> inputs, outputs;
  std::string selectedIn, selectedOut;  // "" when that side is closed
  int unit = 0;
  std::string failedDirection, failedName;  // "openFailed" only when both are set
  // Why: "" (a port that would not open: held elsewhere), "unplugged" (an open port no longer
  // listed) or "server" (an open port that went with its stopped MIDI server).
  std::string failedReason;
  // Another Morva-7 link listens to the unit on the open input ("sharedLink", only when true).
  bool sharedLink = false;
};
// The MidiPortList message's object.
nlohmann::json BuildPortList(const PortListState& state);

struct StandaloneMidi {
  std::string in, out;
  int unit = 0;
};
// Reads the file: false with the reader's error when it cannot be read or is not an object.
// Keys missing or mistyped count as "" and 0; other keys are ignored.
bool ReadStandaloneMidi(const std::filesystem::path& path, StandaloneMidi& out, std::string& error);
bool WriteStandaloneMidi(const std::filesystem::path& path, const StandaloneMidi& value, std::string& error);

}  // namespace mv7::mkslink
