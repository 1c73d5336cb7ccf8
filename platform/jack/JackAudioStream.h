// The standalone program's audio stream under JACK: one client of its own with "outport N" and
// "inport N" ports, run at the server's rate and period, converting between JACK's 32-bit
// buffers and the seam's non-interleaved 64-bit ones (platform/AudioDevices.h).
//
// Why not the audio library's JACK stream: when its server stops, that stream's shutdown hook
// starts a thread that closes the client while the hook itself still prints on the JACK
// library's thread; the close cancels that thread in the middle of the print, and the unwind
// ends the program (std::terminate: two runs in three of a test that stops the server, on a
// loaded machine). Here the shutdown only marks the stream gone; the owner reads that once a
// second and lets the client go without closing it: the JACK library frees a client whose server
// went at the next client open of the process, whoever opens it (JackLife.h; closing this one
// on the owner's thread, after another client had opened, made the program fault at its next
// stream, four times in four).
//
// With a MIDI callback the client has a MIDI input port too, "midi in", which the keyboards'
// ports connect to (platform/jack/JackStreamMidi.h): each process call hands that period's events
// to the MIDI callback at their frames, then renders the period, so a note is played at its own
// frame whatever the load.
//
// The process callback never allocates, locks, logs or waits: its 64-bit buffers are made at
// open for up to kMaxFrames frames (a larger period is played as silence and counted).
//
// Threads: every call on the owner's thread (any but a JACK thread); the callback runs on
// JACK's process thread between Start and Stop.
// Tests: tests/platform/rtaudio (RtAudioDevices_test.cpp).
#pragma once

#include <memory>
#include <string>

#include "platform/AudioDevices.h"

namespace mv7::platform {

struct JackAudioSide {
  std::string device;  // the client whose ports the stream connects to at start ("system")
  unsigned channels = 0;
  unsigned firstChannel = 0;
};

class JackAudioStream {
 public:
  static constexpr unsigned kMaxFrames = 8192;

  // Opens the client `name` with its ports (and "midi in" when `midi` is set), or says why not in
  // `error` (no server, another rate).
  static std::unique_ptr<JackAudioStream> Open(const std::string& name, const JackAudioSide* output,
                                               const JackAudioSide* input, unsigned sampleRate,
                                               AudioCallback callback, AudioMidiCallback midi, void* user,
                                               std::string& error);
  // Stops and closes the client; lets it go unclosed when its life ended (JackLife.h).
  ~JackAudioStream();
  JackAudioStream(const JackAudioStream&) = delete;
  JackAudioStream& operator=(const JackAudioStream&) = delete;

  unsigned Frames() const;
  // Activates the client; unless `keepUnconnected`, connects the ports to the devices' ports
  // from their first channels on.
  bool Start(bool keepUnconnected, std::string& error);
  // Deactivates the client; nothing when stopped. The MIDI port's feeders are told first.
  void Stop();
  bool Running() const;
  // The server stopped, or the life of the process's clients ended: the stream is over.
  bool Gone() const;
  // Periods longer than kMaxFrames, played as silence, since the last call.
  unsigned TakeOversizedPeriods();

  struct State;

 private:
  explicit JackAudioStream(std::unique_ptr<State> state);
  std::unique_ptr<State> mState;
};

}  // namespace mv7::platform
