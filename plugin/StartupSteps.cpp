#include "plugin/StartupSteps.h"

#include <atomic>

namespace mv7::plugin {

namespace {
std::atomic<int> gCrashHandlerRuns{0};
std::atomic<int> gMidiProbeRuns{0};
}  // namespace

void InstallAppCrashHandler() {
  // The standalone host's crash handler hooks in here.
  gCrashHandlerRuns.fetch_add(1);
}

void ProbeMidiStack() {
  // The MIDI link's start-up probe hooks in here.
  gMidiProbeRuns.fetch_add(1);
}

OnceStepRuns GetOnceStepRuns() { return {gCrashHandlerRuns.load(), gMidiProbeRuns.load()}; }

}  // namespace mv7::plugin
