#include "platform/OwnMidiClients.h"

#include <map>
#include <mutex>

namespace mv7::platform {

namespace {

std::mutex& Lock() {
  static std::mutex lock;
  return lock;
}

// Client name -> how many live objects use it.
std::map<std::string, int, std::less<>>& Clients() {
  static std::map<std::string, int, std::less<>> clients;
  return clients;
}

bool AllDigits(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

OwnMidiClient::OwnMidiClient(std::string clientName) : mName(std::move(clientName)) {
  std::lock_guard hold(Lock());
  ++Clients()[mName];
}

OwnMidiClient::~OwnMidiClient() {
  std::lock_guard hold(Lock());
  auto it = Clients().find(mName);
  if (it != Clients().end() && --it->second <= 0) Clients().erase(it);
}

bool IsOwnMidiPort(std::string_view portName) {
  const std::size_t colon = portName.find(':');
  if (colon == std::string_view::npos || colon == 0) return false;
  const std::string_view client = portName.substr(0, colon);
  std::lock_guard hold(Lock());
  if (Clients().count(client)) return true;
  // JACK's name for a second client of a taken name: "<name>-<digits>".
  const std::size_t dash = client.rfind('-');
  return dash != std::string_view::npos && AllDigits(client.substr(dash + 1)) &&
         Clients().count(client.substr(0, dash)) > 0;
}

}  // namespace mv7::platform
