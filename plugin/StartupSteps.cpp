#include "plugin/StartupSteps.h"

#include <atomic>

#include "mkslink/MidiStackProbe.h"

namespace mv7::plugin {

namespace {
std::atomic<int> gCrashHandlerRuns{0};
std::atomic<int> gMidiProbeRuns{0};
}  // namespace

void InstallAppCrashHandler() {
  // The standalone host's crash handler hooks in here.
  gCrashHandlerRuns.fetch_add(1);
}

void ProbeMidiStack(platform::MidiStack* stack, const platform::MidiPorts* linkPorts) {
  gMidiProbeRuns.fetch_add(1);
  mkslink::ProbeMidiStack(stack, linkPorts);
}

OnceStepRuns GetOnceStepRuns() { return {gCrashHandlerRuns.load(), gMidiProbeRuns.load()}; }

}  // namespace mv7::plugin
