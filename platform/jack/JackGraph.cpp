#include "platform/jack/JackGraph.h"

#include <jack/jack.h>

#include <algorithm>
#include <string_view>
#include <thread>

namespace mv7::platform {

namespace {

// A client for questions and graph changes only: opened, never activated, closed at once.
class Probe {
 public:
  Probe() {
    jack_status_t status{};
    mClient = jack_client_open("Morva-7 probe", JackNoStartServer, &status);
  }
  ~Probe() {
    if (mClient) jack_client_close(mClient);
  }
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;
  jack_client_t* Client() const { return mClient; }

 private:
  jack_client_t* mClient = nullptr;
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

std::chrono::milliseconds JackSettleTime() {
  constexpr std::chrono::milliseconds kLeast(20);
  Probe probe;
  if (!probe.Client()) return kLeast;
  const double rate = jack_get_sample_rate(probe.Client());
  const double period = jack_get_buffer_size(probe.Client());
  if (rate <= 0.0) return kLeast;
  const auto three = std::chrono::milliseconds(static_cast<long>(3000.0 * period / rate) + 1);
  return std::max(kLeast, three);
}

void UnlinkBeforeClosing(const std::vector<JackConnection>& connections) {
  if (connections.empty()) return;
  JackDisconnect(connections);
  std::this_thread::sleep_for(JackSettleTime());
}

}  // namespace mv7::platform
