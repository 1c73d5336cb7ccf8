// Where the keyboards of this process play under JACK: the MIDI input port ("midi in") of the
// program's audio stream (platform/jack/JackAudioStream.h). A keyboard's port connected there
// reaches the stream's own process callback with every event at its frame, so a note sounds at
// its own frame of the period at a constant latency, whatever the load: no MIDI client of its
// own (woken every period), no ring, no thread of the program's in between.
//
// This is the meeting point of the two sides, process-wide: the stream says when its port runs
// and when it stops; an input object that feeds the stream (platform/jack/JackMidiPorts.h, asked
// by MidiIn::FeedAudioStream) connects its peer to the port while it runs, and is told when the
// port comes or goes (a stream opened after the input, a driver changed) so it can move there or
// back to a port of its own.
//
// Threads: every call on an owner thread (any but a JACK thread), under JackClientsLock.
// Tests: tests/app/jack (JackNoteTiming_test.cpp: notes at their frame; JackDevices_test.cpp and
// restart/JackRestartMemory_test.cpp: the port through a server that goes and comes back).
#pragma once

#include <jack/jack.h>

#include <string>

namespace mv7::platform {

// An input that feeds the stream: told (under JackClientsLock) when the port came or went.
class JackStreamMidiFeeder {
 public:
  virtual void StreamPortChanged() = 0;

 protected:
  ~JackStreamMidiFeeder() = default;
};

void JackStreamMidiAddFeeder(JackStreamMidiFeeder* feeder);
void JackStreamMidiRemoveFeeder(JackStreamMidiFeeder* feeder);

// The stream's side: its port runs on `client` of `life` (JackLife.h) as `port` (full name), or
// the stream of `client` stopped (nothing when another stream runs). Each tells every feeder.
void JackStreamMidiStarted(jack_client_t* client, unsigned life, const std::string& port);
void JackStreamMidiStopped(jack_client_t* client);

// The full name of the running stream's port; empty when none runs.
std::string JackStreamMidiPort();
// Connects the port `peer` (full name) to the running stream's port; false with the reason when
// no stream runs or the server refuses.
bool JackStreamMidiConnect(const std::string& peer, std::string& error);
// Removes that connection, when a stream runs.
void JackStreamMidiDisconnect(const std::string& peer);

}  // namespace mv7::platform
