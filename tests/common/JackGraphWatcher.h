// A client of another program on a test's JACK server that notes when each port loses a
// connection and when it goes, for tests of the order in which the program's objects let go.
#pragma once

#include <jack/jack.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mv7::test {

// Another program on the server that notes when each port loses a connection and when it goes.
class JackGraphWatcher {
 public:
  using Clock = std::chrono::steady_clock;

  JackGraphWatcher() {
    jack_status_t status{};
    mClient = jack_client_open("mv7-watcher", JackNoStartServer, &status);
    if (!mClient) return;
    jack_set_port_connect_callback(mClient, &JackGraphWatcher::OnConnect, this);
    jack_set_port_registration_callback(mClient, &JackGraphWatcher::OnRegistration, this);
    jack_activate(mClient);
  }
  ~JackGraphWatcher() {
    if (!mClient) return;
    jack_deactivate(mClient);
    jack_client_close(mClient);
  }
  bool Ready() const { return mClient != nullptr; }
  // A MIDI port of this client's own for the program to connect to ("mv7-watcher:<name>"); it
  // carries nothing. Unlike a MIDI library's object, this client lets go of its ports safely.
  bool AddMidiPort(const std::string& name, bool sends) {
    return jack_port_register(mClient, name.c_str(), JACK_DEFAULT_MIDI_TYPE,
                              sends ? JackPortIsOutput : JackPortIsInput, 0) != nullptr;
  }
  // Forgets what was seen (the server gives a gone port's handle to the next port).
  void Forget() {
    std::lock_guard<std::mutex> hold(mLock);
    mUnlinked.clear();
    mGone.clear();
  }
  // The server's handle for a port that exists now.
  const void* PortOf(const std::string& name) const { return jack_port_by_name(mClient, name.c_str()); }
  // When `port` last lost a connection, and when it went (none: nullopt).
  std::optional<Clock::time_point> Unlinked(const void* port) {
    std::lock_guard<std::mutex> hold(mLock);
    return Find(mUnlinked, port);
  }
  std::optional<Clock::time_point> Gone(const void* port) {
    std::lock_guard<std::mutex> hold(mLock);
    return Find(mGone, port);
  }

 private:
  using Events = std::vector<std::pair<const void*, Clock::time_point>>;
  static std::optional<Clock::time_point> Find(const Events& events, const void* port) {
    std::optional<Clock::time_point> at;
    for (const auto& [p, t] : events)
      if (p == port) at = t;
    return at;
  }
  static void OnConnect(jack_port_id_t a, jack_port_id_t b, int connect, void* self) {
    auto* me = static_cast<JackGraphWatcher*>(self);
    if (connect) return;
    std::lock_guard<std::mutex> hold(me->mLock);
    me->mUnlinked.emplace_back(jack_port_by_id(me->mClient, a), Clock::now());
    me->mUnlinked.emplace_back(jack_port_by_id(me->mClient, b), Clock::now());
  }
  static void OnRegistration(jack_port_id_t port, int registered, void* self) {
    auto* me = static_cast<JackGraphWatcher*>(self);
    if (registered) return;
    std::lock_guard<std::mutex> hold(me->mLock);
    me->mGone.emplace_back(jack_port_by_id(me->mClient, port), Clock::now());
  }

  jack_client_t* mClient = nullptr;
  std::mutex mLock;
  Events mUnlinked, mGone;
};

}  // namespace mv7::test
