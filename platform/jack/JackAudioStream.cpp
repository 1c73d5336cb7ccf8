/*
 * Wraps one JACK client as an audio stream whose State the client's realtime threads share. Open
 * creates the client, checks its rate, registers audio ports and an optional MIDI input, sizes the
 * buffers and installs the callbacks; Start activates the client and connects its ports to the
 * devices. Process copies input to doubles, hands on the period's MIDI events, calls the stream
 * callback and writes its output back as floats. Control calls touch the client under
 * JackClientsLock and only while Live holds, and a State whose client the server dropped is parked
 * in LetGo instead of freed.
 */
#include "platform/jack/JackAudioStream.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/jack/JackGraph.h"
#include "platform/jack/JackLife.h"
#include "platform/jack/JackStreamMidi.h"

namespace mv7::platform {

struct JackAudioStream::State {
  jack_client_t* client = nullptr;
  unsigned life = 0;  // the client's (JackLife.h)
  std::vector<jack_port_t*> outPorts;
  std::vector<jack_port_t*> inPorts;
  jack_port_t* midiPort = nullptr;  // "midi in", with a MIDI callback
  std::vector<double> outBuffer;    // non-interleaved, kMaxFrames per channel
  std::vector<double> inBuffer;
  JackAudioSide output;
  JackAudioSide input;
  AudioCallback callback = nullptr;
  AudioMidiCallback midi = nullptr;
  void* user = nullptr;
  double rate = 0;
  double streamTime = 0;  // the process thread's alone
  std::atomic<bool> running{false};
  std::atomic<bool> gone{false};
  std::atomic<bool> xrun{false};
  std::atomic<bool> stopAsked{false};  // the callback asked to stop
  std::atomic<unsigned> oversized{0};
  std::atomic<std::uint32_t> cycles{0};  // process calls (JackActivate)
};

namespace {

using State = JackAudioStream::State;

// Zeroes every output port for the period, so a stopped or refused period plays silence.
void Silence(State& s, jack_nframes_t frames) {
  for (jack_port_t* port : s.outPorts) {
    auto* out = static_cast<float*>(jack_port_get_buffer(port, frames));
    for (jack_nframes_t i = 0; i < frames; ++i) out[i] = 0.0f;
  }
}

int Process(jack_nframes_t frames, void* arg) {
  State& s = *static_cast<State*>(arg);
  s.cycles.fetch_add(1, std::memory_order_relaxed);
  if (!s.running.load(std::memory_order_acquire) || s.stopAsked.load(std::memory_order_relaxed)) {
    Silence(s, frames);
    return 0;
  }
  // The buffers hold kMaxFrames per channel; a longer period would overrun them, so it is counted
  // for TakeOversizedPeriods and played silent.
  if (frames > JackAudioStream::kMaxFrames) {
    s.oversized.fetch_add(1, std::memory_order_relaxed);
    Silence(s, frames);
    return 0;
  }
  for (std::size_t c = 0; c < s.inPorts.size(); ++c) {
    const auto* in = static_cast<const float*>(jack_port_get_buffer(s.inPorts[c], frames));
    // Channels are packed at this period's length, not kMaxFrames: with 256 frames, channel 1
    // starts at index 256.
    double* to = s.inBuffer.data() + c * frames;
    for (jack_nframes_t i = 0; i < frames; ++i) to[i] = in[i];
  }
  if (s.midiPort) {
    // This period's events, at their frames, before the period that plays them is rendered.
    void* buffer = jack_port_get_buffer(s.midiPort, frames);
    const std::uint32_t count = buffer ? jack_midi_get_event_count(buffer) : 0;
    for (std::uint32_t e = 0; e < count; ++e) {
      jack_midi_event_t event;
      // Events that fail to read, are empty, or fall at or past the period's end are dropped.
      if (jack_midi_event_get(&event, buffer, e) != 0 || event.size == 0 || event.time >= frames) continue;
      s.midi(event.time, event.buffer, event.size, s.user);
    }
  }
  // An xrun since the last period is reported once, as status 1, and the flag is cleared.
  const unsigned status = s.xrun.exchange(false, std::memory_order_relaxed) ? 1u : 0u;
  const int result = s.callback(s.outBuffer.data(), s.inPorts.empty() ? nullptr : s.inBuffer.data(), frames,
                                s.streamTime, status, s.user);
  // E.g. 512 frames at 48000 Hz advance streamTime by about 0.0107 s.
  s.streamTime += frames / s.rate;
  // A nonzero result still plays this period's output; later periods are silent until Start clears
  // stopAsked.
  if (result != 0) s.stopAsked.store(true, std::memory_order_relaxed);
  for (std::size_t c = 0; c < s.outPorts.size(); ++c) {
    auto* out = static_cast<float*>(jack_port_get_buffer(s.outPorts[c], frames));
    const double* from = s.outBuffer.data() + c * frames;
    for (jack_nframes_t i = 0; i < frames; ++i) out[i] = static_cast<float>(from[i]);
  }
  return 0;
}

int OnXrun(void* arg) {
  static_cast<State*>(arg)->xrun.store(true, std::memory_order_relaxed);
  return 0;
}

// Replaces the plain shutdown hook: only marks the stream gone (see the header).
void OnShutdown(jack_status_t, const char*, void* arg) {
  auto& s = *static_cast<State*>(arg);
  // Clearing running makes any later Process call play silence, and gone makes Live false, so no
  // control call touches the client after this.
  s.running.store(false, std::memory_order_release);
  s.gone.store(true, std::memory_order_release);
  JackLifeEnded();
}

// The states of streams let go unclosed (about 130 KB each): their client's threads may still
// read them until the JACK library frees the client, which it has once a client was opened in a
// later life (JackLife.h); they go then.
std::vector<std::unique_ptr<State>>& LetGo() {
  static auto* kept = new std::vector<std::unique_ptr<State>>;  // never destroyed, as the clients
  return *kept;
}

// Under JackClientsLock.
void FreeWhatTheLibraryFreed() {
  // Drops each parked State whose client's life JackLifeFreed reports as freed.
  std::erase_if(LetGo(), [](const std::unique_ptr<State>& s) { return JackLifeFreed(s->life); });
}

// Whether the client may be touched; to touch it, under JackClientsLock.
bool Live(const State& s) { return !s.gone.load(std::memory_order_acquire) && JackLifeGoesOn(s.life); }

bool RegisterPorts(State& s, const char* prefix, unsigned count, unsigned long flags,
                   std::vector<jack_port_t*>& ports, std::string& error) {
  for (unsigned c = 0; c < count; ++c) {
    const std::string name = prefix + std::to_string(c);
    jack_port_t* port = jack_port_register(s.client, name.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags, 0);
    if (!port) {
      error = "JACK: the port \"" + name + "\" could not be registered";
      // Ports registered before the failure stay listed; Open's fail then closes the client.
      return false;
    }
    ports.push_back(port);
  }
  return true;
}

// The device's audio ports that take (`takes`) or give audio, in the server's order.
std::vector<std::string> DevicePorts(jack_client_t* client, const std::string& device, bool takes) {
  std::vector<std::string> found;
  const std::string prefix = device + ":";
  const char** ports =
      jack_get_ports(client, nullptr, JACK_DEFAULT_AUDIO_TYPE, takes ? JackPortIsInput : JackPortIsOutput);
  if (!ports) return found;
  for (const char** p = ports; *p; ++p) {
    // Matches by the prefix "device:", so "system" matches "system:playback_1" but not
    // "system2:playback_1".
    if (std::string_view(*p).substr(0, prefix.size()) == prefix) found.emplace_back(*p);
  }
  jack_free(ports);
  return found;
}

bool ConnectSide(State& s, const std::vector<jack_port_t*>& ports, const JackAudioSide& side, bool output,
                 std::string& error) {
  if (ports.empty()) return true;
  const std::vector<std::string> peers = DevicePorts(s.client, side.device, output);
  for (std::size_t c = 0; c < ports.size(); ++c) {
    // firstChannel offsets into the device's ports: with firstChannel 2 and two ports, ours
    // connect to the device's third and fourth.
    const std::size_t at = side.firstChannel + c;
    if (at >= peers.size()) break;  // fewer channels than asked: the rest stay unconnected
    const char* mine = jack_port_name(ports[c]);
    // Data flows from output to input: our output port feeds the device's input port, and the
    // device's output port feeds our input.
    const int result = output ? jack_connect(s.client, mine, peers[at].c_str())
                              : jack_connect(s.client, peers[at].c_str(), mine);
    // EEXIST means the connection already stands, which counts as success.
    if (result != 0 && result != EEXIST) {
      error = std::string("JACK: could not connect ") + mine + " and " + peers[at];
      return false;
    }
  }
  return true;
}

}  // namespace

std::unique_ptr<JackAudioStream> JackAudioStream::Open(const std::string& name, const JackAudioSide* output,
                                                       const JackAudioSide* input, unsigned sampleRate,
                                                       AudioCallback callback, AudioMidiCallback midi,
                                                       void* user, std::string& error) {
  SendJackMessagesToLog();
  // Held for the whole open, as for every other client call here, so opening, closing and freeing
  // parked States never interleave.
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  auto s = std::make_unique<State>();
  s->client = JackOpenClient(name.c_str(), s->life);
  // Run after the open, since an open starts a later life and may let older parked States go.
  FreeWhatTheLibraryFreed();
  if (!s->client) {
    error =
        "JACK: no server \"" + JackServerName() + "\" answers (the client \"" + name + "\" could not open)";
    return nullptr;
  }
  const unsigned rate = jack_get_sample_rate(s->client);
  const auto fail = [&](std::string why) {
    error = std::move(why);
    // The client is closed only while its life goes on; one whose life ended is not touched.
    if (JackLifeGoesOn(s->life)) jack_client_close(s->client);
    return nullptr;
  };
  if (rate != sampleRate) {
    return fail("JACK: the server runs at " + std::to_string(rate) + " Hz, not the " +
                std::to_string(sampleRate) + " Hz asked for");
  }
  s->rate = rate;
  s->callback = callback;
  s->user = user;
  if (output) s->output = *output;
  if (input) s->input = *input;
  if (!RegisterPorts(*s, "outport ", output ? output->channels : 0, JackPortIsOutput, s->outPorts, error) ||
      !RegisterPorts(*s, "inport ", input ? input->channels : 0, JackPortIsInput, s->inPorts, error)) {
    return fail(error);
  }
  if (midi) {
    s->midi = midi;
    s->midiPort =
        jack_port_register(s->client, kStreamMidiPortName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (!s->midiPort) return fail("JACK: the port \"midi in\" could not be registered");
  }
  // Sized for the largest period up front, so Process never allocates.
  s->outBuffer.assign(std::size_t(kMaxFrames) * s->outPorts.size(), 0.0);
  s->inBuffer.assign(std::size_t(kMaxFrames) * s->inPorts.size(), 0.0);
  // The callbacks hold a raw pointer to State; the destructor either closes the client before
  // State is freed or parks State in LetGo.
  jack_set_process_callback(s->client, &Process, s.get());
  jack_set_xrun_callback(s->client, &OnXrun, s.get());
  jack_on_info_shutdown(s->client, &OnShutdown, s.get());
  return std::unique_ptr<JackAudioStream>(new JackAudioStream(std::move(s)));
}

JackAudioStream::JackAudioStream(std::unique_ptr<State> state) : mState(std::move(state)) {}

JackAudioStream::~JackAudioStream() {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  if (mState->midiPort) JackStreamMidiStopped(mState->client);
  if (!Live(*mState)) {
    // Let go unclosed, with what its callbacks may still read (see the header).
    LetGo().push_back(std::move(mState));
    return;
  }
  Stop();
  jack_client_close(mState->client);
}

unsigned JackAudioStream::Frames() const {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  return Live(*mState) ? jack_get_buffer_size(mState->client) : 0;
}

bool JackAudioStream::Start(bool keepUnconnected, std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  State& s = *mState;
  if (!Live(s)) {
    error = "JACK: the server went";
    return false;
  }
  if (s.running.load()) return true;
  s.stopAsked.store(false);
  // Set before activation, so the first process call already renders instead of playing silence.
  s.running.store(true, std::memory_order_release);
  if (!JackActivate(s.client, s.cycles, s.life)) {
    s.running.store(false);
    error = "JACK: the client could not be activated";
    return false;
  }
  // keepUnconnected leaves the ports for others to connect; otherwise a failed connection stops
  // the stream again.
  if (!keepUnconnected && (!ConnectSide(s, s.outPorts, s.output, true, error) ||
                           !ConnectSide(s, s.inPorts, s.input, false, error))) {
    Stop();
    return false;
  }
  if (s.midiPort) JackStreamMidiStarted(s.client, s.life, jack_port_name(s.midiPort));
  return true;
}

void JackAudioStream::Stop() {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  State& s = *mState;
  if (s.midiPort) JackStreamMidiStopped(s.client);
  // The exchange makes a second Stop do nothing; a client that is no longer live is only marked
  // stopped, not deactivated.
  if (!s.running.exchange(false) || !Live(s)) return;
  jack_deactivate(s.client);
}

bool JackAudioStream::Running() const {
  // Also false once the callback asked to stop, though the client stays active until Stop.
  return mState->running.load(std::memory_order_acquire) && Live(*mState) &&
         !mState->stopAsked.load(std::memory_order_relaxed);
}

bool JackAudioStream::Gone() const { return !Live(*mState); }

// Returns the count since the last call and resets it to zero.
unsigned JackAudioStream::TakeOversizedPeriods() { return mState->oversized.exchange(0); }

}  // namespace mv7::platform
