// The audio-device seam: one audio back-end (one driver), its devices and its one stream. The
// standalone host (app/AppHost) makes one object per driver, lists the devices, opens a
// non-interleaved 64-bit float stream (duplex, or output only), starts it, and at exit aborts
// and closes it.
//
// Real implementation: platform/rtaudio (RtAudio over PulseAudio or ALSA; under JACK a client of
// its own, platform/jack/JackAudioStream); fake for tests: fakes/FakeAudioDevices, which calls the
// callback with any buffer size, on the test's thread or on a thread of its own. Tests:
// tests/platform, tests/app.
//
// A stream whose server ends (a JACK server that stops) is closed by the back-end itself: its
// state then reads kClosed, and the host, which looks once a second, opens it again when the
// server is back.
//
// Threads: everything here is called on the user-interface thread; the callback runs on the
// back-end's audio thread between StartStream and AbortStream/CloseStream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mv7::platform {

enum class AudioStreamState { kClosed, kStopped, kStopping, kRunning };

// The name of the stream's MIDI input port where it has one ("<stream name>:midi in").
inline constexpr const char* kStreamMidiPortName = "midi in";

// Where the back-end's stream takes MIDI itself (JACK: a MIDI input port of the stream's own
// client, which the keyboards' ports connect to): one whole message of the buffer that the next
// callback renders, at its frame in that buffer (0 .. frames - 1), in the order of their frames,
// on the audio thread just before that callback. Same `user` as the audio callback.
using AudioMidiCallback = void (*)(unsigned frame, const std::uint8_t* bytes, std::size_t size, void* user);

struct AudioDeviceInfo {
  std::string name;  // as the back-end reports it
  unsigned inputChannels = 0;
  unsigned outputChannels = 0;
  bool isDefaultInput = false;
  bool isDefaultOutput = false;
  std::vector<unsigned> sampleRates;  // the rates the device offers (may be one, as under JACK)
  // Non-zero where a server runs the device at this period and grants no other (JACK): its
  // rate is then sampleRates' one entry.
  unsigned serverBufferFrames = 0;
};

struct AudioStreamSide {
  unsigned deviceId = 0;
  unsigned channels = 0;
  unsigned firstChannel = 0;
};

struct AudioStreamRequest {
  std::optional<AudioStreamSide> input;  // absent: an output-only stream
  std::optional<AudioStreamSide> output;
  unsigned sampleRate = 48000;
  unsigned bufferFrames = 512;  // asked for; the back-end may grant another size
  std::string streamName;       // the client name where the back-end has one (JACK)
  // Where the back-end's stream can take MIDI (JACK): its messages go here. Ignored elsewhere.
  AudioMidiCallback midiInput = nullptr;
};

// The audio thread's callback. Buffers are non-interleaved 64-bit float: channel c of a buffer
// of `frames` frames starts at buffer + c * frames. `input` is null for an output-only stream
// and may be written to. `status` is non-zero after an under- or overrun. Return 0 to go on.
using AudioCallback = int (*)(double* output, double* input, unsigned frames, double streamTime,
                              unsigned status, void* user);

// Where a back-end reports an error that happens while a stream runs (no user data: the audio
// libraries' own error hooks have none). May be called on any thread.
using AudioErrorHandler = void (*)(const std::string& text);

class AudioDevices {
 public:
  // Closes a stream that is still open.
  virtual ~AudioDevices() = default;

  // The back-end's name as a user knows it ("JACK", "PulseAudio", "ALSA").
  virtual std::string ApiName() const = 0;

  // Every device id, in the back-end's order.
  virtual std::vector<unsigned> DeviceIds() = 0;
  // Nothing when the id is unknown or the device cannot be probed.
  virtual std::optional<AudioDeviceInfo> DeviceInfo(unsigned id) = 0;

  // Opens the one stream (a stream must not be open). On success `grantedFrames` holds the
  // buffer size the back-end chose; on failure `error` holds the back-end's text.
  virtual bool OpenStream(const AudioStreamRequest& request, AudioCallback callback, void* user,
                          unsigned& grantedFrames, std::string& error) = 0;
  virtual bool StartStream(std::string& error) = 0;
  // Stops at once without draining queued buffers; nothing when not running.
  virtual void AbortStream() = 0;
  // Stops (if running) and closes; nothing when closed.
  virtual void CloseStream() = 0;
  virtual AudioStreamState StreamState() const = 0;

  // Errors of a running stream go to `handler` (null: the back-end's own default).
  virtual void SetErrorHandler(AudioErrorHandler handler) = 0;

  // Why the back-end can offer no device now, when it knows: a server that does not answer
  // ("no JACK server \"default\" is running"). Empty when it can, or cannot tell.
  virtual std::string Unavailable() { return {}; }
  // Where a server runs the stream (JACK): keeps the running stream's connections for the next
  // stream this object opens, so a stream opened after the server went and came back takes back
  // those whose ports are there. True when they differ from those kept before; false elsewhere.
  virtual bool NoteConnections() { return false; }
};

}  // namespace mv7::platform
