/*
 * Keeps one process-wide record of the audio stream's MIDI port and of the inputs that feed it,
 * all read and written under JackClientsLock. The stream's side sets the record with Started and
 * clears it with Stopped, and each call tells every registered feeder. Feeders then ask for the
 * port's name and connect or disconnect their peer through the stream's client. The port counts as
 * running only while a client is set and its life still goes on, so it reads as empty once its
 * server went, even before Stopped is called.
 */
#include "platform/jack/JackStreamMidi.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "platform/jack/JackLife.h"

namespace mv7::platform {

namespace {

// Under JackClientsLock.
struct Hub {
  jack_client_t* client = nullptr;
  // The life the client was started in; Running checks it against JackLifeGoesOn.
  unsigned life = 0;
  std::string port;
  std::vector<JackStreamMidiFeeder*> feeders;
};

Hub& TheHub() {
  static auto* hub = new Hub;  // never destroyed: a stream may stop during exit
  return *hub;
}

bool Running(const Hub& h) { return h.client && JackLifeGoesOn(h.life); }

void TellFeeders(Hub& h) {
  // A copy: a feeder told may add or remove itself.
  const std::vector<JackStreamMidiFeeder*> feeders = h.feeders;
  for (JackStreamMidiFeeder* f : feeders) {
    // Skips a feeder that an earlier feeder's StreamPortChanged removed, so none is called after
    // it removed itself.
    if (std::find(h.feeders.begin(), h.feeders.end(), f) != h.feeders.end()) f->StreamPortChanged();
  }
}

}  // namespace

void JackStreamMidiAddFeeder(JackStreamMidiFeeder* feeder) {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  TheHub().feeders.push_back(feeder);
}

void JackStreamMidiRemoveFeeder(JackStreamMidiFeeder* feeder) {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  std::erase(TheHub().feeders, feeder);
}

void JackStreamMidiStarted(jack_client_t* client, unsigned life, const std::string& port) {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  Hub& h = TheHub();
  h.client = client;
  h.life = life;
  h.port = port;
  // The lock is recursive because a feeder told here calls JackStreamMidiPort or
  // JackStreamMidiConnect on this same thread.
  TellFeeders(h);
}

void JackStreamMidiStopped(jack_client_t* client) {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  Hub& h = TheHub();
  // A stop from an older client leaves a newer stream's record alone; life stays, but Running
  // fails once client is null.
  if (!h.client || h.client != client) return;
  h.client = nullptr;
  h.port.clear();
  TellFeeders(h);
}

std::string JackStreamMidiPort() {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  const Hub& h = TheHub();
  return Running(h) ? h.port : std::string();
}

bool JackStreamMidiConnect(const std::string& peer, std::string& error) {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  const Hub& h = TheHub();
  if (!Running(h)) {
    error = "no JACK audio stream runs to take MIDI";
    return false;
  }
  const int result = jack_connect(h.client, peer.c_str(), h.port.c_str());
  // EEXIST counts as success, so connecting a peer that is already connected is not an error.
  if (result == 0 || result == EEXIST) return true;
  error = "JACK could not connect \"" + peer + "\" with \"" + h.port + "\"";
  return false;
}

void JackStreamMidiDisconnect(const std::string& peer) {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  const Hub& h = TheHub();
  if (Running(h)) jack_disconnect(h.client, peer.c_str(), h.port.c_str());
}

}  // namespace mv7::platform
