// The JACK server's ports and connections, read and changed through one client of the process
// that never activates (so it runs no process thread of its own) and lives while its server
// runs: the JACK library handles clients opened and closed in quick succession worst, so port
// lists and questions never make a client each.
//
// Why it exists: the JACK library crashes now and then, on a loaded machine, when a client is
// deactivated, closed or loses a port while that port is still connected (its process thread
// signals a peer the server has just unlinked; seen in one run in a few hundred). So the audio
// stream and the MIDI objects first remove their connections here, let a few periods pass, and
// only then let the library close anything (UnlinkBeforeClosing).
//
// Threads: any but a JACK process thread (every call is a round trip to the server).
// Tests: tests/platform/rtmidi and tests/platform/rtaudio (the order in which ports let go, seen
// by another client on a JACK server with its dummy driver).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace mv7::platform {

// One connection: the port that sends and the port that receives, by full name.
struct JackConnection {
  std::string from, to;
  bool operator==(const JackConnection&) const = default;
};

// Every connection of the ports of client `client` ("client:..."), or of the one port `port`.
std::vector<JackConnection> JackConnectionsOfClient(const std::string& client);
std::vector<JackConnection> JackConnectionsOfPort(const std::string& port);

void JackConnect(const std::vector<JackConnection>& connections);
void JackDisconnect(const std::vector<JackConnection>& connections);

// Whether the server named by JACK_DEFAULT_SERVER (else "default") answers; never starts one.
bool JackServerAnswers();

// The period the server runs at, in frames (0 when none answers): a device's rate is told by the
// audio library, the period by the server alone.
unsigned JackServerPeriod();

// The full names of the MIDI ports that send (`sources`) or receive, in the server's order.
std::vector<std::string> JackMidiPortNames(bool sources);

// Three of the server's periods, and never less than 20 ms: long enough for every process
// thread to have run a cycle on the new graph.
std::chrono::milliseconds JackSettleTime();

// Removes `connections` and waits JackSettleTime when there were any.
void UnlinkBeforeClosing(const std::vector<JackConnection>& connections);

}  // namespace mv7::platform
