// The real MidiPorts: RtMidi over the ALSA sequencer, or this program's own objects over JACK
// (platform/jack/JackMidiPorts.h: the library's JACK objects opened a client for every port and
// freed their buffer while their process callback could still run). The API is always chosen
// explicitly (RtMidi's default choice throws when the ALSA sequencer is missing, even with JACK
// running): the ALSA sequencer when it opens, else JACK. MV7_MIDI_API=alsa or =jack forces one,
// and so does the constructor's choice.
//
// Every RtMidi exception is caught and comes back as false with its text. An input's callback
// can be cancelled for good: once CancelCallback returns no call is running or starts. Under
// JACK the connections of the program's clients are read and made through the server's graph
// (RtMidiConnections.cpp), so those a user made by hand can be put back after a restart.
// Tests: tests/platform/rtmidi (against a JACK server with its dummy driver).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/MidiPorts.h"

namespace mv7::platform {

enum class MidiApiChoice { kAuto, kAlsa, kJack };

// "alsa" and "jack" (any case); anything else is kAuto.
MidiApiChoice MidiApiChoiceFromText(std::string_view text);

// The API kAuto stands for now: MV7_MIDI_API when set, else ALSA when its sequencer opens,
// else JACK. The sequencer is probed once per process.
MidiApiChoice ResolveMidiApi(MidiApiChoice choice);

class RtMidiPorts final : public MidiPorts {
 public:
  explicit RtMidiPorts(MidiApiChoice choice = MidiApiChoice::kAuto);

  std::string ApiName() const override;
  std::unique_ptr<MidiIn> CreateInput(const std::string& clientName, unsigned queueLimit,
                                      std::string& error) override;
  std::unique_ptr<MidiOut> CreateOutput(const std::string& clientName, std::string& error) override;

  std::optional<std::vector<MidiConnection>> ConnectionsOf(const std::string& clientName) override;
  std::vector<MidiConnection> Connect(const std::vector<MidiConnection>& connections) override;

  MidiApiChoice Api() const { return mApi; }

 private:
  MidiApiChoice mApi;  // kAlsa or kJack
};

}  // namespace mv7::platform
