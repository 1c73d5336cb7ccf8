// The MIDI seam's input and output objects under JACK, of this program's own: each open port is a
// port of one of the process's shared JACK MIDI clients (platform/jack/JackMidiClients.h), so
// opening, switching and closing ports never opens or closes a client, and no port's buffer is
// freed while a process callback can read it. The lists are read through the process's question
// client (platform/jack/JackGraph.h). An input's callback runs on a thread of the object's own
// (never JACK's process thread), started with the callback or the port and joined by
// CancelCallback and ClosePort. An input asked to feed the audio stream (MidiIn::FeedAudioStream) connects
// its peer to the stream's MIDI port while a stream runs instead, and has neither port nor thread
// of its own then (platform/jack/JackStreamMidi.h).
//
// Made by platform/rtmidi's RtMidiPorts when the API is JACK. Threads as platform/MidiPorts.h says.
// Tests: tests/platform/rtmidi (RtMidiPorts_test.cpp, LinkPortChurn_test.cpp); tests/app/jack
// (JackNoteTiming_test.cpp, restart/JackRestartMemory_test.cpp).
#pragma once

#include <memory>
#include <string>

#include "platform/MidiPorts.h"

namespace mv7::platform {

std::unique_ptr<MidiIn> MakeJackMidiInput(const std::string& clientName, unsigned queueLimit);
std::unique_ptr<MidiOut> MakeJackMidiOutput(const std::string& clientName);

}  // namespace mv7::platform
