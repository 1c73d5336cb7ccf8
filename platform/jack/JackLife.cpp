#include "platform/jack/JackLife.h"

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "support/Logger.h"

namespace mv7::platform {

namespace {

std::atomic<unsigned> gLife{0};
std::atomic<unsigned> gOpenedIn{0};  // the latest life a client was opened in

// For the moment of an open, the library's messages come here whoever set its handlers: the one
// that says it freed the process's clients must not be missed, and the library would print the
// rest ("jack server is not running or cannot be started") on the standard error of the process,
// a host's terminal in a plug-in. Process-wide, as the library's handlers are: a message of
// another thread in that moment comes here too.
class MessagesHere {
 public:
  MessagesHere() : mError(jack_error_callback), mInfo(jack_info_callback) {
    jack_set_error_function(&JackLibraryMessage);
    jack_set_info_function(&JackLibraryMessage);
  }
  ~MessagesHere() {
    jack_error_callback = mError;
    jack_info_callback = mInfo;
  }
  MessagesHere(const MessagesHere&) = delete;
  MessagesHere& operator=(const MessagesHere&) = delete;

 private:
  void (*mError)(const char*);
  void (*mInfo)(const char*);
};

}  // namespace

std::recursive_mutex& JackClientsLock() {
  static auto* lock = new std::recursive_mutex;  // never destroyed: used up to the end of exit
  return *lock;
}

unsigned JackLife() { return gLife.load(); }

void JackLifeEnded() { gLife.fetch_add(1); }

bool JackLifeGoesOn(unsigned life) { return gLife.load() == life; }

bool JackLifeFreed(unsigned life) { return life < gOpenedIn.load(); }

bool JackActivate(jack_client_t* client, const std::atomic<std::uint32_t>& cycles, unsigned life) {
  const std::uint32_t before = cycles.load();
  if (jack_activate(client) == 0) return true;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLateActivationMs);
  while (JackLifeGoesOn(life)) {
    if (cycles.load() != before) {
      Logger::Instance().Log("JACK: the server was late to activate \"%s\"; its cycles run",
                             jack_get_client_name(client));
      return true;
    }
    if (std::chrono::steady_clock::now() >= until) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

void JackLibraryMessage(const char* text) {
  if (!text) text = "";
  if (std::strstr(text, "clients are still allocated")) JackLifeEnded();
  Logger::Instance().Log("JACK: %s", text);
}

jack_client_t* JackOpenClient(const char* name, unsigned& life) {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  jack_status_t status{};
  const MessagesHere here;
  jack_client_t* client = jack_client_open(name, JackNoStartServer, &status);
  life = gLife.load();
  if (client && gOpenedIn.load() < life) gOpenedIn.store(life);
  return client;
}

}  // namespace mv7::platform
