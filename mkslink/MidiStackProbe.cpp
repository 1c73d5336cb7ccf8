/*
 * Writes the start-up diagnostic lines about the MIDI stack. ProbeMidiStack asks the MidiStack
 * seam for the kernel release, the sequencer device path, the loaded library files and the JACK
 * server's answer. It hands each file to LogMidiStackFile, which reads a version from the file's
 * resolved name through ProbeFileVersion.
 */
#include "mkslink/MidiStackProbe.h"

#include <cctype>
#include <system_error>

#include "support/Logger.h"

namespace mv7::mkslink {

std::string ProbeFileVersion(const std::filesystem::path& path) {
  std::error_code ec;
  // canonical fails for a missing file or a broken link, so such a path yields an empty version.
  const std::filesystem::path real = std::filesystem::canonical(path, ec);
  if (ec || !std::filesystem::is_regular_file(real, ec)) return {};
  // A library's version follows ".so." in its name: digits separated by single dots.
  const std::string name = real.filename().string();
  const std::size_t at = name.rfind(".so.");
  if (at == std::string::npos) return {};
  const std::string version = name.substr(at + 4);
  // Accepts only runs of digits separated by single dots. "libjack.so.0.1.0" gives "0.1.0";
  // "libx.so.6..0" gives empty at the second dot, and "libx.so.6." gives empty because it ends on
  // a dot.
  bool digitBefore = false;
  for (const char c : version) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      digitBefore = true;
    } else if (c == '.' && digitBefore) {
      digitBefore = false;
    } else {
      return {};
    }
  }
  return digitBefore ? version : std::string();
}

void LogMidiStackFile(std::string_view name, const std::filesystem::path& path) {
  std::error_code ec;
  const std::string text(name);
  // An error from exists counts as not present.
  if (path.empty() || !std::filesystem::exists(path, ec)) {
    Logger::Instance().Log("MidiStack: %s: not present", text.c_str());
    return;
  }
  const std::string version = ProbeFileVersion(path);
  Logger::Instance().Log("MidiStack: %s: present, version %s", text.c_str(),
                         version.empty() ? "(unknown)" : version.c_str());
}

void ProbeMidiStack(platform::MidiStack* stack, const platform::MidiPorts* linkPorts) {
  Logger& log = Logger::Instance();
  if (!stack) {
    log.Log("MidiStack: not probed (this host gives no MIDI system to ask)");
    return;
  }
  const std::string kernel = stack->KernelRelease();
  if (!kernel.empty()) log.Log("MidiStack: Linux %s", kernel.c_str());
  LogMidiStackFile("ALSA sequencer", stack->SequencerDevice());
  log.Log("MidiStack: link API: %s", linkPorts ? linkPorts->ApiName().c_str() : "none");
  for (const platform::MidiLibraryFile& library : stack->Libraries()) {
    LogMidiStackFile(library.name, library.path);
  }
  std::string server;
  if (stack->AskJackServer(server) == platform::JackAnswer::kAnswers) {
    log.Log("MidiStack: JACK server '%s': running", server.c_str());
  } else {
    // The server name is logged even when no server answers, as whatever AskJackServer left in it.
    log.Log("MidiStack: JACK server '%s': not running (none started)", server.c_str());
  }
}

}  // namespace mv7::mkslink
