// MIDI map files (.mvm): a whole controller map as a JSON document, and its readers.
//
//   {"assignments": [{"cc": 0..127, "paramIdx": 0..188, "paramName": "..."}, ...],
//    "format": "com.morva7.midi-map", "kind": "midi-map", "pluginVersion": "1.0.15", "version": 1}
//
// One entry per assigned learnable parameter in ascending parameter order; a controller may
// drive several parameters. Readers look only at "format", "kind" and "assignments": the name,
// the program version and the format version are for people. A file is outside input: every
// reader here takes any JSON value, never throws on its shape, and gives nothing outside the
// learnable parameters or controllers 0..127. The plug-in object writes and applies the maps
// (plugin/Morva7MidiMapFiles.cpp). Tests: tests/midilink/MidiMapFile_test.cpp (with a seeded
// fuzz run of the reader).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "midilink/CcMap.h"

namespace mv7::midilink {

inline constexpr std::string_view kMidiMapFormat = "com.morva7.midi-map";
inline constexpr std::string_view kMidiMapKind = "midi-map";
inline constexpr int kMidiMapVersion = 1;
inline constexpr std::string_view kMidiMapExtension = ".mvm";
// The map applied to every new instrument, in the settings folder.
inline constexpr std::string_view kDefaultMidiMapFileName = "default-midi-map.mvm";
inline constexpr std::string_view kNotAMidiMapMessage = "Not a Morva7 MIDI map file (.mvm)";
inline constexpr std::string_view kNoAssignmentListMessage =
    "The MIDI map file has no list of assignments (\"assignments\")";

// One line of a map as written: the parameter's name is informative only.
struct MidiMapEntry {
  int paramIdx = -1;
  int cc = -1;
  std::string paramName;
};

// The document of a map; entries that are not learnable or carry no controller are left out,
// the rest are written in ascending parameter order.
nlohmann::json BuildMidiMapDocument(std::vector<MidiMapEntry> entries, std::string_view pluginVersion);

// True when "format" is the map format or "kind" the map kind (a missing or non-text key counts
// as ""); false for anything that is not an object.
bool IsMidiMapDocument(const nlohmann::json& doc) noexcept;

// True when the document holds an "assignments" array (an empty one included).
bool HasMidiMapAssignmentList(const nlohmann::json& doc) noexcept;

// The assignments of "assignments", in file order: every object element whose "paramIdx" is an
// integer naming a learnable parameter and whose "cc" is an integer 0..127. Anything else
// (a missing key, a floating-point number such as 5.0, a text, a value out of range) is
// skipped; a missing or non-array list gives none.
std::vector<CcAssignment> ParseMidiMapAssignments(const nlohmann::json& doc);

// The answer to a map-file request (tag 220) without its path: {"op", "status" ("ok", "error"
// or "cancel"), "message" only when not empty}.
nlohmann::json MakeMidiLearnResult(std::string_view op, std::string_view status,
                                   std::string_view message = {});

}  // namespace mv7::midilink
