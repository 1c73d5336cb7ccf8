// ChildReaper: ends and reaps child programs off the caller's thread, so a thread that must not
// wait (a host's) hands a program over and goes on.
// - A program handed over gets its grace time to end by itself (its socket is closed, it may
//   have been asked to close); its process group is killed after that. A program that did not
//   end by exiting (killed, crashed) takes its group with it too: helpers it left.
// - One thread for the process, started when work comes and ended when none is left. The
//   process's static objects join it, so nothing of it outlives the module it lives in; Drain
//   waits until everything handed over is reaped.
// - Each end is logged with the name it was handed with.
// Any thread. Tests: tests/vst3/EditorProcess_test.cpp.
#pragma once

#include <sys/types.h>

#include <string>

namespace mv7::platform {

class ChildReaper {
 public:
  // `pid` leads its own process group and is this process's child, not yet reaped.
  static void Hand(pid_t pid, int graceMs, const std::string& name);
  // Waits until every program handed over is reaped.
  static void Drain();
  // Programs handed over and not yet reaped.
  static int Waiting();
};

}  // namespace mv7::platform
