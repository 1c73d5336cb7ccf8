// The JACK server's ports and connections, read and changed through one client of the process
// that never activates (so it runs no process thread of its own) and lives while its server
// runs: the JACK library handles clients opened and closed in quick succession worst, so port
// lists and questions never make a client each.
//
// Why it exists: the JACK library crashes now and then, on a loaded machine, when a client is
// deactivated, closed or loses a port while that port is still connected (its process thread
// signals a peer the server has just unlinked; seen in one run in a few hundred). So the audio
// stream and the MIDI objects first remove their connections here, let the server run a few
// cycles, and only then let the library close anything (UnlinkBeforeClosing).
//
// Threads: any but a JACK process thread (every call is a round trip to the server).
// Tests: tests/platform/rtmidi and tests/platform/rtaudio (the order in which ports let go, seen
// by another client on a JACK server with its dummy driver; JackGraph_test.cpp the settle).
#pragma once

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
// That server's name.
std::string JackServerName();

// From now on the JACK library's own messages (a client that finds no server says so in several
// lines) go to the log, not to the terminal. Done before the first client opens; idempotent.
void SendJackMessagesToLog();

// The period the server runs at, in frames (0 when none answers): a device's rate is told by the
// audio library, the period by the server alone.
unsigned JackServerPeriod();

// The full names of the MIDI ports that send (`sources`) or receive, in the server's order.
std::vector<std::string> JackMidiPortNames(bool sources);

// The audio "devices" as the audio library names and numbers them: one for each run of audio
// ports of one client in the server's port list, `receives` and `sends` counted as the library
// counts them (by the client's name as a pattern), so that a device's number here opens the same
// client there. Listed through the shared client: the library's own listing opens and closes a
// client for the count and one more for each device.
struct JackAudioDevice {
  std::string name;
  unsigned receives = 0;  // ports that take audio in: a stream's output channels
  unsigned sends = 0;     // ports that give audio out: a stream's input channels
  bool operator==(const JackAudioDevice&) const = default;
};
std::vector<JackAudioDevice> JackAudioDevices();

// The rate the server runs at (0 when none answers).
unsigned JackServerRate();

// Returns once the server has started three cycles since the call, and 20 ms have passed: a
// graph change made before it has reached every process thread, and a callback that was running
// has ended (a synchronous server starts a cycle only when the last one ended or timed out; an
// asynchronous one has at least given every client three turns). Counted on the server's own
// frame counter, not guessed from the clock: on a loaded machine three periods can take many
// times their length. At most 2 s (a stalled server); 20 ms when none answers.
void JackSettle();

// Removes `connections` and waits for JackSettle when there were any.
void UnlinkBeforeClosing(const std::vector<JackConnection>& connections);

}  // namespace mv7::platform
