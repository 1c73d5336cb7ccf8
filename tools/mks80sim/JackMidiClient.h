// The simulated unit's JACK MIDI client: one input port "in" and one output port "out". The
// process callback only moves bytes between the ports and two lock-free rings; the main thread
// takes whole messages (a SysEx message split over several events is put back together) and
// queues messages to send, one or more per period as the port's buffer allows.
#pragma once

#include <jack/jack.h>
#include <jack/midiport.h>
#include <jack/ringbuffer.h>

#include <atomic>
#include <string>

#include "tools/mks80sim/Mks80Sim.h"

namespace mv7::tools {

class JackMidiClient {
 public:
  JackMidiClient() = default;
  ~JackMidiClient() { Close(); }
  JackMidiClient(const JackMidiClient&) = delete;
  JackMidiClient& operator=(const JackMidiClient&) = delete;

  // Opens the client under exactly `name` (never starting a server) and activates it.
  bool Open(const std::string& name, std::string& error);
  void Close();

  // Main thread only.
  void Send(const Bytes& message);
  // The next whole message that arrived; false when none waits.
  bool Take(Bytes& message);

  // The server went away (the client is dead).
  bool ServerGone() const { return mServerGone.load(); }
  // Incoming messages dropped because the ring was full.
  int Dropped() const { return mDropped.load(); }
  // Whether the ports were connected in the last period the server ran: JACK takes a new
  // connection at a period's start some time after the connect call returns, and a message sent
  // before that is lost, so peers wait for this rather than for the connect call.
  bool InLinked() const { return mInLinked.load(); }
  bool OutLinked() const { return mOutLinked.load(); }

 private:
  static int Process(jack_nframes_t frames, void* self);
  static void Shutdown(void* self);
  bool Next(Bytes& message);

  jack_client_t* mClient = nullptr;
  jack_port_t* mIn = nullptr;
  jack_port_t* mOut = nullptr;
  jack_ringbuffer_t* mInRing = nullptr;
  jack_ringbuffer_t* mOutRing = nullptr;
  Bytes mPartial;  // a SysEx message still without its F7
  std::atomic<bool> mServerGone{false};
  std::atomic<int> mDropped{0};
  std::atomic<bool> mInLinked{false};
  std::atomic<bool> mOutLinked{false};
};

}  // namespace mv7::tools
