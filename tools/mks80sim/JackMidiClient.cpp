/*
 * Connects a JACK MIDI client's two ports to the main thread through two length-prefixed rings.
 * Open creates both rings and both ports before it installs the process callback and activates, so
 * Process always finds them in place. Process copies each incoming event into the input ring and
 * moves whole queued messages into the output buffer. On the main thread, Send writes to the
 * output ring and Take reads the input ring, rebuilding SysEx messages split across events. Close
 * deactivates, closes the client and frees the rings; a second call does nothing.
 */
#include "tools/mks80sim/JackMidiClient.h"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "tools/mks80sim/MessageRing.h"

namespace mv7::tools {

namespace {
// Each message takes its bytes plus a 4-byte length in the ring.
constexpr std::size_t kRingBytes = 1 << 16;
}

bool JackMidiClient::Open(const std::string& name, std::string& error) {
  jack_status_t status{};
  // JackNoStartServer fails when no server runs; JackUseExactName fails when the name is taken.
  // Either failure shows in the status printed in hex.
  mClient = jack_client_open(name.c_str(), static_cast<jack_options_t>(JackNoStartServer | JackUseExactName),
                             &status);
  if (!mClient) {
    error = "no JACK client (status 0x" + std::to_string(static_cast<int>(status)) + ")";
    return false;
  }
  mInRing = jack_ringbuffer_create(kRingBytes);
  mOutRing = jack_ringbuffer_create(kRingBytes);
  mIn = jack_port_register(mClient, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
  mOut = jack_port_register(mClient, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
  if (!mInRing || !mOutRing || !mIn || !mOut) {
    error = "ports not registered";
    Close();
    return false;
  }
  // Both callbacks get this, so the object must stay alive until Close; the destructor calls
  // Close.
  jack_set_process_callback(mClient, &JackMidiClient::Process, this);
  jack_on_shutdown(mClient, &JackMidiClient::Shutdown, this);
  if (jack_activate(mClient) != 0) {
    error = "client not activated";
    Close();
    return false;
  }
  return true;
}

void JackMidiClient::Close() {
  if (mClient) {
    if (!mServerGone.load()) {
      // The JACK library can crash when a client still connected is deactivated on a loaded
      // machine: the ports are unlinked first and a few periods pass.
      bool linked = false;
      for (jack_port_t* port : {mIn, mOut}) {
        if (port && jack_port_connected(port) > 0) {
          jack_port_disconnect(mClient, port);
          linked = true;
        }
      }
      // Only when a port was actually disconnected.
      if (linked) std::this_thread::sleep_for(std::chrono::milliseconds(30));
      jack_deactivate(mClient);
    }
    jack_client_close(mClient);
    mClient = nullptr;
  }
  if (mInRing) jack_ringbuffer_free(mInRing);
  if (mOutRing) jack_ringbuffer_free(mOutRing);
  mInRing = mOutRing = nullptr;
}

void JackMidiClient::Send(const Bytes& message) {
  PushMessage(mOutRing, message.data(), static_cast<std::uint32_t>(message.size()));
}

bool JackMidiClient::Next(Bytes& message) {
  std::uint32_t size = 0;
  if (!NextMessageSize(mInRing, size)) return false;
  message.resize(size);
  ReadMessage(mInRing, size, message.data());
  return true;
}

// An F0 event starts a new reassembly and drops an unfinished one. While a SysEx is open, every
// event is appended until one ends with F7, so events F0 41 ... and ... F7 come back as a single
// message. Empty events are skipped.
bool JackMidiClient::Take(Bytes& message) {
  Bytes event;
  while (Next(event)) {
    if (event.empty()) continue;
    if (event[0] == 0xF0) mPartial.clear();
    if (event[0] == 0xF0 || !mPartial.empty()) {
      mPartial.insert(mPartial.end(), event.begin(), event.end());
      if (mPartial.back() != 0xF7) continue;  // the rest comes in the next event
      message.swap(mPartial);
      mPartial.clear();
      return true;
    }
    // Outside a SysEx, each event is returned as it came.
    message = event;
    return true;
  }
  return false;
}

int JackMidiClient::Process(jack_nframes_t frames, void* self) {
  auto& c = *static_cast<JackMidiClient*>(self);
  // Refreshed every period, so they follow connections as the server applies them.
  c.mInLinked.store(jack_port_connected(c.mIn) > 0);
  c.mOutLinked.store(jack_port_connected(c.mOut) > 0);
  void* in = jack_port_get_buffer(c.mIn, frames);
  const jack_nframes_t count = jack_midi_get_event_count(in);
  for (jack_nframes_t i = 0; i < count; ++i) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, in, i) != 0) continue;
    // A message that does not fit is dropped whole and counted.
    if (!PushMessage(c.mInRing, event.buffer, static_cast<std::uint32_t>(event.size)))
      c.mDropped.fetch_add(1);
  }

  void* out = jack_port_get_buffer(c.mOut, frames);
  jack_midi_clear_buffer(out);
  std::uint32_t size = 0;
  while (NextMessageSize(c.mOutRing, size)) {
    // A message larger than the space left stays queued for a later period, which keeps the order;
    // every event goes at frame 0.
    if (jack_midi_max_event_size(out) < size) break;  // the next period takes it
    jack_midi_data_t* into = jack_midi_event_reserve(out, 0, size);
    if (!into) break;
    ReadMessage(c.mOutRing, size, into);
  }
  return 0;
}

// Only sets the flag; Close then skips disconnecting and deactivating.
void JackMidiClient::Shutdown(void* self) { static_cast<JackMidiClient*>(self)->mServerGone.store(true); }

}  // namespace mv7::tools
