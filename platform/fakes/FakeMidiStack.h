// A fake MIDI stack for tests: every answer is a member a test sets; it counts the JACK questions
// so a test can tell the report asked once.
#pragma once

#include <string>
#include <vector>

#include "platform/MidiStack.h"

namespace mv7::platform {

class FakeMidiStack final : public MidiStack {
 public:
  std::string kernel = "6.1.0-test";
  std::filesystem::path sequencer;  // empty: no sequencer
  std::vector<MidiLibraryFile> libraries;
  JackAnswer jack = JackAnswer::kNoServer;
  std::string jackServer = "default";
  int jackQuestions = 0;

  std::string KernelRelease() override { return kernel; }
  std::filesystem::path SequencerDevice() override { return sequencer; }
  std::vector<MidiLibraryFile> Libraries() override { return libraries; }
  JackAnswer AskJackServer(std::string& server) override {
    ++jackQuestions;
    server = jackServer;
    return jack;
  }
};

}  // namespace mv7::platform
