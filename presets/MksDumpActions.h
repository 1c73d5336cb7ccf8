// The preset actions that move the hardware unit's memory between the link, dump files and the
// page: read a dump file for import or for sending, save bytes the page prepared, send the
// current patch, ask the unit for its memory, arm and cancel a dump send, and the page's choice
// of what becomes of a received dump (patches on the page, or a MIDI file). The page owns a
// dump's contents (it decodes and encodes the DAT data); the link's machines own the transfer
// (mkslink/DumpMachines.h) and answer the request, arm and cancel themselves when a transfer
// ends. Dump bytes travel as standard base64 in "data"; files and payloads over 1 MiB are
// refused (the unit's memory is about 4 KB). A dumpMidFileStart of fewer than 16 DATs carries
// "confirmedPartialDats", the count the user confirmed in the page's dialog, or is refused.
// User-interface thread. Tests: tests/presets/MksDumpActions_test.cpp (through the plug-in in
// the harness), tests/plugin/link (the transfers).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "presets/PresetActions.h"

namespace mv7::presets {

inline constexpr const char* kMksDumpSourceName = "MKS-80 MIDI dump";

// "MKS-80-Backup-" and the local date and time as "%Y%m%d-%H%M%S" (now, or at `when`).
std::string DefaultMksBackupName();
std::string DefaultMksBackupName(std::time_t when);

// Runs one of the eight dump operations named `op`; false when `op` is none of them.
bool RunMksDumpAction(PresetActionHost& host, const nlohmann::json& request, const std::string& op);

// A received dump saved as a MIDI file through the save dialog (replies as
// "mksBulkDumpFormatChoice").
void DispatchMks80DumpAsMidiFile(PresetActionHost& host, const std::vector<std::uint8_t>& dump, int datCount);
// A received dump handed to the page for import into a folder the user chooses (replies as
// "importMksDump").
void OfferMksDumpImport(PresetActionHost& host, const std::vector<std::uint8_t>& dump, int datCount);

}  // namespace mv7::presets
