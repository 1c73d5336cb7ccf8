// The MIDI clients this process has made, process-wide, so that every port list (the program's
// devices, the hardware link's) can leave out this process's own ports by what they are: a port
// whose client is one of them. Each input and output object of the MIDI seam holds a
// OwnMidiClient for its client's name for as long as it lives.
//
// A port name is "client:port" (under the ALSA sequencer followed by " <client>:<port>"); under
// JACK a client whose name was taken runs as "<name>-<digits>", which counts as the same client.
// Any thread. Tests: tests/platform/OwnMidiClients_test.cpp.
#pragma once

#include <string>
#include <string_view>

namespace mv7::platform {

class OwnMidiClient {
 public:
  explicit OwnMidiClient(std::string clientName);
  ~OwnMidiClient();
  OwnMidiClient(const OwnMidiClient&) = delete;
  OwnMidiClient& operator=(const OwnMidiClient&) = delete;

 private:
  std::string mName;
};

// Whether `portName` belongs to a client this process holds now.
bool IsOwnMidiPort(std::string_view portName);

}  // namespace mv7::platform
