#include "platform/rtmidi/LinuxMidiStack.h"

#include "platform/jack/JackGraph.h"

#include <dlfcn.h>
#include <jack/jack.h>
#include <rtmidi/RtMidi.h>
#include <sys/utsname.h>

#include <cstdlib>

namespace mv7::platform {

namespace {

// The file the loader took the library holding `symbol` from.
std::filesystem::path FileOf(const void* symbol) {
  Dl_info info{};
  if (dladdr(symbol, &info) == 0 || !info.dli_fname) return {};
  return info.dli_fname;
}

}  // namespace

std::string LinuxMidiStack::KernelRelease() {
  utsname names{};
  if (uname(&names) != 0) return {};
  return names.release;
}

std::filesystem::path LinuxMidiStack::SequencerDevice() { return "/dev/snd/seq"; }

std::vector<MidiLibraryFile> LinuxMidiStack::Libraries() {
  return {{"RtMidi", FileOf(reinterpret_cast<const void*>(&RtMidi::getVersion))},
          {"JACK", FileOf(reinterpret_cast<const void*>(&jack_client_open))}};
}

JackAnswer LinuxMidiStack::AskJackServer(std::string& server) {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  server = name && *name ? name : "default";
  // Never starts a server the user did not ask for.
  return JackServerAnswers() ? JackAnswer::kAnswers : JackAnswer::kNoServer;
}

}  // namespace mv7::platform
