// The connections of the program's MIDI clients under JACK, through the server's graph.
#include <algorithm>

#include "platform/jack/JackGraph.h"
#include "platform/rtmidi/RtMidiPorts.h"

namespace mv7::platform {

std::optional<std::vector<MidiConnection>> RtMidiPorts::ConnectionsOf(const std::string& clientName) {
  if (mApi != MidiApiChoice::kJack) return std::nullopt;
  std::vector<MidiConnection> result;
  for (const JackConnection& c : JackConnectionsOfClient(clientName)) result.push_back({c.from, c.to});
  // A server that went meanwhile shows no connections: that is no answer.
  if (!JackServerAnswers()) return std::nullopt;
  return result;
}

std::vector<MidiConnection> RtMidiPorts::Connect(const std::vector<MidiConnection>& connections) {
  std::vector<MidiConnection> there;
  if (mApi != MidiApiChoice::kJack || connections.empty()) return there;
  std::vector<JackConnection> wanted;
  for (const MidiConnection& c : connections) wanted.push_back({c.from, c.to});
  JackConnect(wanted);  // one whose port is missing, or that is there already, is refused: no harm
  for (const JackConnection& c : wanted) {
    const std::vector<JackConnection> now = JackConnectionsOfPort(c.from);
    if (std::find(now.begin(), now.end(), c) != now.end()) there.push_back({c.from, c.to});
  }
  return there;
}

}  // namespace mv7::platform
