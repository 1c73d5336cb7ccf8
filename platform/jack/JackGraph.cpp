#include "platform/jack/JackGraph.h"

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/jack/JackLife.h"

namespace mv7::platform {

namespace {

// The process's one client for questions and graph changes: opened on first use, never
// activated, kept while its server runs (clients opened and closed in quick succession are what
// the library handles worst), opened again for another server or once its life ended
// (JackLife.h), and closed at exit.
struct SharedProbe {
  jack_client_t* client = nullptr;  // under JackClientsLock
  unsigned life = 0;
  std::string server;
};

SharedProbe& Shared() {
  static SharedProbe* probe = new SharedProbe;  // never destroyed: used up to the end of exit
  return *probe;
}

std::string ServerName() {
  const char* name = std::getenv("JACK_DEFAULT_SERVER");
  return name && *name ? name : "default";
}

void CloseSharedProbe() {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  SharedProbe& p = Shared();
  if (p.client && JackLifeGoesOn(p.life)) jack_client_close(p.client);
  p.client = nullptr;
}

// Holds the shared client (null when no server answers) for as long as it lives.
class Probe {
 public:
  Probe() : mHold(JackClientsLock()) {
    SendJackMessagesToLog();
    SharedProbe& p = Shared();
    const std::string server = ServerName();
    if (p.client && !JackLifeGoesOn(p.life)) {
      p.client = nullptr;  // freed by the library, or soon: never closed here
    } else if (p.client && p.server != server) {
      jack_client_close(p.client);
      p.client = nullptr;
    }
    if (!p.client) {
      // Never a server the user did not start.
      p.client = JackOpenClient("Morva-7 probe", p.life);
      p.server = server;
      if (p.client) {
        jack_on_shutdown(
            p.client, [](void*) { JackLifeEnded(); }, nullptr);
        static const bool closedAtExit = std::atexit(&CloseSharedProbe) == 0;
        (void)closedAtExit;
      }
    }
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  jack_client_t* Client() const { return Shared().client; }

 private:
  std::lock_guard<std::recursive_mutex> mHold;
};

void AddConnectionsOf(jack_client_t* probe, const char* name, std::vector<JackConnection>& found) {
  jack_port_t* port = jack_port_by_name(probe, name);
  if (!port) return;
  const bool sends = (jack_port_flags(port) & JackPortIsOutput) != 0;
  if (const char** peers = jack_port_get_all_connections(probe, port)) {
    for (const char** q = peers; *q; ++q)
      found.push_back(sends ? JackConnection{name, *q} : JackConnection{*q, name});
    jack_free(peers);
  }
}

}  // namespace

std::vector<JackConnection> JackConnectionsOfClient(const std::string& client) {
  std::vector<JackConnection> found;
  Probe probe;
  if (!probe.Client()) return found;
  const std::string prefix = client + ":";
  if (const char** ports = jack_get_ports(probe.Client(), nullptr, nullptr, 0)) {
    for (const char** p = ports; *p; ++p) {
      if (std::string_view(*p).substr(0, prefix.size()) == prefix)
        AddConnectionsOf(probe.Client(), *p, found);
    }
    jack_free(ports);
  }
  return found;
}

std::vector<JackConnection> JackConnectionsOfPort(const std::string& port) {
  std::vector<JackConnection> found;
  Probe probe;
  if (probe.Client()) AddConnectionsOf(probe.Client(), port.c_str(), found);
  return found;
}

void JackConnect(const std::vector<JackConnection>& connections) {
  if (connections.empty()) return;
  Probe probe;
  if (!probe.Client()) return;
  for (const JackConnection& c : connections) jack_connect(probe.Client(), c.from.c_str(), c.to.c_str());
}

void JackDisconnect(const std::vector<JackConnection>& connections) {
  if (connections.empty()) return;
  Probe probe;
  if (!probe.Client()) return;
  for (const JackConnection& c : connections) jack_disconnect(probe.Client(), c.from.c_str(), c.to.c_str());
}

void JackSettle() {
  using Clock = std::chrono::steady_clock;
  constexpr auto kLeast = std::chrono::milliseconds(20);
  constexpr auto kMost = std::chrono::seconds(2);
  constexpr jack_nframes_t kCycles = 3;
  const Clock::time_point start = Clock::now();
  jack_nframes_t first = 0;
  jack_nframes_t period = 0;
  {
    Probe probe;
    if (probe.Client()) {
      first = jack_last_frame_time(probe.Client());
      period = jack_get_buffer_size(probe.Client());
    }
  }
  std::this_thread::sleep_for(kLeast);
  // The frame counter at the start of the server's current cycle, read from its shared memory:
  // a round trip to a busy server is not needed, and a stalled one cannot hold this up.
  while (period > 0 && Clock::now() - start < kMost) {
    {
      Probe probe;
      if (!probe.Client()) return;  // the server went
      if (jack_last_frame_time(probe.Client()) - first >= kCycles * period) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

unsigned JackServerPeriod() {
  Probe probe;
  return probe.Client() ? jack_get_buffer_size(probe.Client()) : 0;
}

std::string JackServerName() { return ServerName(); }

void SendJackMessagesToLog() {
  static const bool sent = [] {
    jack_set_error_function(&JackLibraryMessage);
    jack_set_info_function(&JackLibraryMessage);
    return true;
  }();
  (void)sent;
}

bool JackServerAnswers() {
  Probe probe;
  return probe.Client() != nullptr;
}

std::vector<std::string> JackPortNames(const char* type, unsigned long flags) {
  std::vector<std::string> names;
  Probe probe;
  if (!probe.Client()) return names;
  if (const char** ports = jack_get_ports(probe.Client(), nullptr, type, flags)) {
    for (const char** p = ports; *p; ++p) names.emplace_back(*p);
    jack_free(ports);
  }
  return names;
}

std::vector<std::string> JackMidiPortNames(bool sources) {
  return JackPortNames(JACK_DEFAULT_MIDI_TYPE, sources ? JackPortIsOutput : JackPortIsInput);
}

std::vector<JackAudioDevice> JackAudioDevices() {
  std::vector<JackAudioDevice> devices;
  Probe probe;
  if (!probe.Client()) return devices;
  const auto count = [&](const std::string& pattern, unsigned long flags) {
    unsigned n = 0;
    if (const char** ports =
            jack_get_ports(probe.Client(), pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, flags)) {
      while (ports[n]) ++n;
      jack_free(ports);
    }
    return n;
  };
  if (const char** ports = jack_get_ports(probe.Client(), nullptr, JACK_DEFAULT_AUDIO_TYPE, 0)) {
    std::string previous;
    for (const char** p = ports; *p; ++p) {
      const std::string full = *p;
      const std::size_t colon = full.find(':');
      if (colon == std::string::npos) continue;
      std::string client = full.substr(0, colon);
      if (client == previous) continue;
      previous = client;
      devices.push_back({std::move(client), 0, 0});
    }
    jack_free(ports);
  }
  for (JackAudioDevice& d : devices) {
    d.receives = count(d.name, JackPortIsInput);
    d.sends = count(d.name, JackPortIsOutput);
  }
  return devices;
}

unsigned JackServerRate() {
  Probe probe;
  return probe.Client() ? jack_get_sample_rate(probe.Client()) : 0;
}

void UnlinkBeforeClosing(const std::vector<JackConnection>& connections) {
  if (connections.empty()) return;
  JackDisconnect(connections);
  JackSettle();
}

}  // namespace mv7::platform
