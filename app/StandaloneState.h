// The standalone program's own state between runs. A plug-in gets its state back from its host;
// the standalone program has none, so it keeps the same chunk a host would save (the parameter
// values, the page's bank state, the link's ports and the JSON tail: Morva7::SaveState) in
// state.mv7s beside its settings.ini, inside the checked envelope a host's copy has
// (vst3/Vst3StateEnvelope.h). It is written when the program ends and read when it starts.
//
// The file is written through a temporary file that replaces the old one only once every byte is
// on disk (support/FileIo.h): a crash or a full disk mid-write leaves the last good state. A file
// that is damaged, foreign or that the plug-in refuses changes nothing (the program starts from
// the Init patch); the host moves it aside (state.mv7s.unreadable), so it is never lost.
//
// Threads: the user-interface thread, while no audio block runs. Tests:
// tests/app/host/StandaloneState_test.cpp (fakes), tests/app/jack/JackDevices_test.cpp (the program).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "plugin/framework/IPlugAPIBase.h"

namespace mv7::app {

inline constexpr const char* kStateFileName = "state.mv7s";
// A state that could not be read is moved aside under its name and this (the last one only).
inline constexpr const char* kUnreadableStateSuffix = ".unreadable";

enum class StateLoad { kLoaded, kNoFile, kRefused };

// The plug-in's state as the file holds it; false with the reason when it could not be had.
bool StandaloneStateBytes(iplug::IPlugAPIBase& plugin, std::vector<std::uint8_t>& bytes, std::string& error);

// Writes those bytes to `path` (atomically); false with the reason when they could not be.
bool WriteStandaloneState(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                          std::string& error);

// Both of the above.
bool SaveStandaloneState(const std::filesystem::path& path, iplug::IPlugAPIBase& plugin, std::string& error);

// Reads `path` into the plug-in. kNoFile when there is none (a first start); kRefused, with the
// reason, when it cannot be read or fails its check (nothing changed).
StateLoad LoadStandaloneState(const std::filesystem::path& path, iplug::IPlugAPIBase& plugin,
                              std::string& error);

}  // namespace mv7::app
