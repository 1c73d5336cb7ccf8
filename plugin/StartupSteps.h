// The constructor's steps that belong to other subsystems, as hooks their own code fills: the
// standalone crash handler and the probe of the system's MIDI stack, each run once per process
// (under the creation lock, so two instances never run them at the same time).
#pragma once

#include "platform/MidiPorts.h"
#include "platform/MidiStack.h"

namespace mv7::plugin {

// Standalone builds only: installs the crash handler (does nothing until the standalone host
// provides it).
void InstallAppCrashHandler();
// Probes and logs the system's MIDI stack through `stack` (mkslink/MidiStackProbe.h); `linkPorts`
// names the link's API.
void ProbeMidiStack(platform::MidiStack* stack, const platform::MidiPorts* linkPorts);

// How often each once-per-process step has run in this process (diagnostics and tests).
struct OnceStepRuns {
  int crashHandler = 0;
  int midiProbe = 0;
};
OnceStepRuns GetOnceStepRuns();

}  // namespace mv7::plugin
