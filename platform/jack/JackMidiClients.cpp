#include "platform/jack/JackMidiClients.h"

#include <jack/jack.h>
#include <jack/midiport.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <thread>

#include "platform/jack/JackGraph.h"
#include "platform/jack/JackLife.h"
#include "platform/jack/MidiByteRing.h"
#include "support/Logger.h"
#include "support/SysExJoiner.h"

namespace mv7::platform {

namespace {

constexpr std::size_t kRingBytes = 1u << 16;
constexpr std::size_t kSysExBytes = 1u << 14;  // the longest SysEx an input takes, whole or in pieces
constexpr int kSlots = 4;

// What precedes each input message in its ring.
struct InputHeader {
  std::uint32_t size;
  double delta;
};

}  // namespace

struct JackMidiSlot {
  JackMidiSlot() { sem_init(&ready, 0, 0); }  // never destroyed, like its client

  std::atomic<jack_port_t*> port{nullptr};  // what the process callback reads
  bool output = false;                      // set before the port is published
  MidiByteRing ring{kRingBytes};

  // Input only. The process callback's own, but for `ignore`, `queued` and `wake`.
  std::atomic<std::uint8_t> ignore{kIgnoreSysEx | kIgnoreTiming | kIgnoreActiveSensing};
  std::atomic<unsigned> queued{0};
  unsigned queueLimit = 0;
  std::atomic<bool> wake{false};
  sem_t ready;
  SysExJoiner<kSysExBytes> pieces;
  // Dropped on arrival, by MidiIn::Drop; taken by the owner (JackMidiPort::TakeDropped).
  std::array<std::atomic<std::uint64_t>, 3> dropped{};
  bool anyYet = false;
  jack_nframes_t lastFrame = 0;

  // The owner's, under the registry's lock.
  bool taken = false;
  // A callback did not leave the port in time: its port stays registered (`setAside`) and the
  // slot unused, ring and all, until a later cycle of its client has begun (the stalled call then
  // ended) or the client went with its server.
  bool quarantined = false;
  jack_port_t* setAside = nullptr;
  std::uint32_t setAsideCycle = 0;  // the client's cycles when it was set aside
  std::string name;
};

struct JackMidiClient {
  std::string wanted;  // the name asked for
  std::string server;
  jack_client_t* handle = nullptr;
  // The process callback's copy of the handle: written only before the client is activated, once
  // every earlier handle's threads have ended (JackOpenClient; JackLife.h), never by Retire.
  std::atomic<jack_client_t*> processHandle{nullptr};
  unsigned generation = 0;  // counts the handles this client had
  unsigned life = 0;        // the handle's (JackLife.h)
  double rate = 48000;
  std::atomic<bool> inCallback{false};
  std::atomic<std::uint32_t> cycles{0};  // process calls (JackActivate)
  std::array<JackMidiSlot, kSlots> slots;
};

namespace {

// Under JackClientsLock.
struct Registry {
  std::vector<JackMidiClient*> clients;  // never freed: a port let go unclosed may point here
};

Registry& Clients() {
  static Registry* registry = new Registry;
  return *registry;
}

// A slot set aside counts as taken: its client is neither closed nor given another handle under it.
bool AnyTaken(const JackMidiClient& c) {
  for (const JackMidiSlot& s : c.slots) {
    if (s.taken || s.quarantined) return true;
  }
  return false;
}

JackMidiTestHooks& Hooks() {
  static JackMidiTestHooks hooks;
  return hooks;
}

// ---- The process thread ----

void Fill(JackMidiSlot& s, void* buffer) {
  jack_midi_clear_buffer(buffer);
  std::uint32_t size = 0;
  while (s.ring.Peek(&size, sizeof size) && s.ring.ReadSpace() >= sizeof size + size) {
    jack_midi_data_t* place = jack_midi_event_reserve(buffer, 0, size);
    if (!place) {
      if (jack_midi_get_event_count(buffer) > 0) return;  // the rest go next period
      s.ring.Take(nullptr, sizeof size + size);           // larger than any period holds
      continue;
    }
    s.ring.Take(nullptr, sizeof size);
    s.ring.Take(place, size);
  }
}

void CountDrop(JackMidiSlot& s, MidiIn::Drop why) {
  s.dropped[static_cast<int>(why)].fetch_add(1, std::memory_order_relaxed);
}

void Push(JackMidiSlot& s, double rate, jack_nframes_t frame, const std::uint8_t* bytes, std::size_t size) {
  const InputHeader header{static_cast<std::uint32_t>(size),
                           s.anyYet ? static_cast<double>(frame - s.lastFrame) / rate : 0.0};
  if (s.queued.load(std::memory_order_acquire) >= s.queueLimit ||
      !s.ring.Write(&header, sizeof header, bytes, size)) {
    CountDrop(s, MidiIn::Drop::kQueueFull);
    return;
  }
  s.queued.fetch_add(1, std::memory_order_release);
  s.anyYet = true;
  s.lastFrame = frame;
  if (s.wake.load(std::memory_order_acquire)) sem_post(&s.ready);
}

void Collect(JackMidiClient& c, JackMidiSlot& s, void* buffer) {
  const std::uint8_t ignore = s.ignore.load(std::memory_order_relaxed);
  const jack_nframes_t base = jack_last_frame_time(c.processHandle.load(std::memory_order_relaxed));
  const std::uint32_t count = jack_midi_get_event_count(buffer);
  for (std::uint32_t e = 0; e < count; ++e) {
    jack_midi_event_t event;
    if (jack_midi_event_get(&event, buffer, e) != 0 || event.size == 0) continue;
    const jack_nframes_t frame = base + event.time;
    s.pieces.Feed(
        event.buffer, event.size,
        [&](const std::uint8_t* d, std::size_t n) {
          if (d[0] == 0xF0 && (ignore & kIgnoreSysEx)) return;
          if ((d[0] == 0xF8 || d[0] == 0xF1) && (ignore & kIgnoreTiming)) return;
          if (d[0] == 0xFE && (ignore & kIgnoreActiveSensing)) return;
          Push(s, c.rate, frame, d, n);
        },
        [&](SysExDrop why) {
          // A SysEx not asked for is no loss.
          if (ignore & kIgnoreSysEx) return;
          CountDrop(s, why == SysExDrop::kTooLong ? MidiIn::Drop::kSysExTooLong : MidiIn::Drop::kSysExCut);
        });
  }
}

int Process(jack_nframes_t frames, void* arg) {
  JackMidiClient& c = *static_cast<JackMidiClient*>(arg);
  // Dekker-style with Release: either the owner sees this flag up and waits, or this sees the
  // slot's port already cleared (sequentially consistent on both sides).
  c.inCallback.store(true);
  // Release: an owner that sees this cycle begun (ClearSetAsides) also sees every earlier cycle's
  // reads of a set-aside slot done before it resets and reuses the slot.
  c.cycles.fetch_add(1, std::memory_order_release);
  for (JackMidiSlot& s : c.slots) {
    jack_port_t* port = s.port.load();
    if (!port) continue;
    if (void (*hold)() = Hooks().inProcess.load(std::memory_order_relaxed)) hold();
    void* buffer = jack_port_get_buffer(port, frames);
    if (!buffer) continue;
    if (s.output) {
      Fill(s, buffer);
    } else {
      Collect(c, s, buffer);
    }
  }
  c.inCallback.store(false, std::memory_order_release);
  return 0;
}

// ---- The owner's side, under JackClientsLock ----

void CloseAtExit() {
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  for (JackMidiClient* c : Clients().clients) {
    if (!c->handle || !JackLifeGoesOn(c->life)) continue;  // see Retire
    // Ports still open at exit lose their connections before their client goes. The question
    // may open a client, and that can free this one (JackLife.h): look again after it.
    UnlinkBeforeClosing(JackConnectionsOfClient(jack_get_client_name(c->handle)));
    if (!JackLifeGoesOn(c->life)) continue;
    jack_deactivate(c->handle);
    jack_client_close(c->handle);
    c->handle = nullptr;
  }
}

// Lets go of the clients of an ended life, and closes those of another server once none of
// their ports is held. A client of an ended life is never closed: the JACK library frees it, or
// already has (JackLife.h); its ports' objects then see another generation and ask nothing.
void Retire(Registry& r, const std::string& server) {
  for (JackMidiClient* c : r.clients) {
    if (!c->handle) continue;
    if (!JackLifeGoesOn(c->life)) {
      c->handle = nullptr;
    } else if (c->server != server && !AnyTaken(*c)) {
      jack_deactivate(c->handle);
      jack_client_close(c->handle);
      c->handle = nullptr;
    } else {
      continue;
    }
    ++c->generation;
  }
}

// Ends the set-asides whose stalled callback has ended: a later cycle of their client began (its
// calls run one after the other), or the client went with its server (the JACK library freed
// it, or will at the next open, and its port with it).
void ClearSetAsides(Registry& r) {
  for (JackMidiClient* c : r.clients) {
    for (JackMidiSlot& s : c->slots) {
      if (!s.quarantined) continue;
      const bool live = c->handle && JackLifeGoesOn(c->life);
      if (live && c->cycles.load() == s.setAsideCycle) continue;
      if (live) jack_port_unregister(c->handle, s.setAside);
      Logger::Instance().Log("JackMidiPort: the port '%s' set aside is %s", s.name.c_str(),
                             live ? "unregistered, its callback over" : "gone with its server");
      s.setAside = nullptr;
      s.quarantined = false;
      s.name.clear();
    }
  }
}

JackMidiSlot* FreeSlot(JackMidiClient& c, const std::string& portName) {
  JackMidiSlot* free = nullptr;
  for (JackMidiSlot& s : c.slots) {
    // JACK port names are unique per client, a set-aside's too.
    if ((s.taken || s.quarantined) && s.name == portName) return nullptr;
    if (!s.taken && !s.quarantined && !free) free = &s;
  }
  return free;
}

bool OpenHandle(JackMidiClient& c, const std::string& clientName, const std::string& server,
                std::string& error) {
  jack_client_t* handle = JackOpenClient(clientName.c_str(), c.life);
  if (!handle) {
    error = "JACK client \"" + clientName + "\" could not be opened";
    return false;
  }
  c.wanted = clientName;
  c.server = server;
  c.inCallback.store(false);
  c.rate = jack_get_sample_rate(handle);
  c.handle = handle;
  c.processHandle.store(handle, std::memory_order_relaxed);
  jack_set_process_callback(handle, &Process, &c);
  jack_on_shutdown(
      handle, [](void*) { JackLifeEnded(); }, nullptr);
  if (!JackActivate(handle, c.cycles, c.life)) {
    if (JackLifeGoesOn(c.life)) jack_client_close(handle);
    c.handle = nullptr;
    ++c.generation;
    error = "JACK client \"" + clientName + "\" could not be activated";
    return false;
  }
  static const bool closedAtExit = std::atexit(&CloseAtExit) == 0;
  (void)closedAtExit;
  return true;
}

void ResetSlot(JackMidiSlot& s, bool output, unsigned queueLimit, const std::string& portName) {
  s.output = output;
  s.ring.Reset();
  s.queued.store(0);
  s.queueLimit = queueLimit;
  s.wake.store(false);
  while (sem_trywait(&s.ready) == 0) {
  }
  s.pieces.Reset();
  for (auto& n : s.dropped) n.store(0, std::memory_order_relaxed);
  s.anyYet = false;
  s.taken = true;
  s.name = portName;
}

}  // namespace

std::unique_ptr<JackMidiPort> JackMidiPort::Open(const std::string& clientName, const std::string& portName,
                                                 bool output, const std::string& peer, unsigned queueLimit,
                                                 std::string& error) {
  SendJackMessagesToLog();
  std::unique_ptr<JackMidiPort> made;
  {
    std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
    Registry& r = Clients();
    const std::string server = JackServerName();
    Retire(r, server);
    ClearSetAsides(r);
    JackMidiClient* client = nullptr;
    JackMidiSlot* slot = nullptr;
    for (JackMidiClient* c : r.clients) {
      if (c->handle && JackLifeGoesOn(c->life) && c->server == server && c->wanted == clientName &&
          (slot = FreeSlot(*c, portName))) {
        client = c;
        break;
      }
    }
    if (!client) {
      for (JackMidiClient* c : r.clients) {
        if (!c->handle && !AnyTaken(*c)) {
          client = c;
          break;
        }
      }
      if (!client) client = r.clients.emplace_back(new JackMidiClient);
      if (!OpenHandle(*client, clientName, server, error)) return nullptr;
      slot = FreeSlot(*client, portName);  // all free: a client with a set-aside is not taken here
    }
    ResetSlot(*slot, output, queueLimit, portName);
    jack_port_t* port = jack_port_register(client->handle, portName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                           output ? JackPortIsOutput : JackPortIsInput, 0);
    if (!port) {
      slot->taken = false;
      error = "JACK could not make the port \"" + portName + "\"";
      return nullptr;
    }
    slot->port.store(port);
    made.reset(new JackMidiPort(client, client->generation, slot, jack_port_name(port)));
    const std::string& own = made->mFullName;
    const int connected = output ? jack_connect(client->handle, own.c_str(), peer.c_str())
                                 : jack_connect(client->handle, peer.c_str(), own.c_str());
    if (connected == 0 || connected == EEXIST) return made;
    error = "JACK could not connect \"" + own + "\" with \"" + peer + "\"";
  }
  return nullptr;  // after the lock: `made` unlinks and unregisters the port that did not connect
}

bool JackMidiPort::Lost() const {
  const JackMidiClient& c = *mClient;
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  return !c.handle || c.generation != mGeneration || !JackLifeGoesOn(c.life);
}

JackMidiPort::~JackMidiPort() {
  JackMidiClient& c = *mClient;
  std::lock_guard<std::recursive_mutex> hold(JackClientsLock());
  const auto live = [&] { return c.handle && c.generation == mGeneration && JackLifeGoesOn(c.life); };
  // The port loses its connections before it goes (see JackGraph.h); a server that has gone is
  // not asked anything. The question may end the life (JackLife.h): live() looks again after it.
  if (live()) UnlinkBeforeClosing(JackConnectionsOfPort(mFullName));
  JackMidiSlot& s = *mSlot;
  jack_port_t* port = s.port.exchange(nullptr);
  s.wake.store(false);
  bool setAside = false;
  if (live() && port) {
    const std::uint32_t cycle = c.cycles.load();
    const auto until = std::chrono::steady_clock::now() + Hooks().closeWait;
    while (c.inCallback.load()) {
      if (std::chrono::steady_clock::now() > until) {
        // The callback may still hold the port and read the ring: neither goes, nor is reused.
        setAside = true;
        s.quarantined = true;
        s.setAside = port;
        s.setAsideCycle = cycle;
        Logger::Instance().Log(
            "JackMidiPort: '%s' still in use by a stalled server; its port and slot are set aside",
            mFullName.c_str());
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (!setAside) jack_port_unregister(c.handle, port);
  }
  s.taken = false;
  if (!setAside) s.name.clear();
}

JackMidiTestHooks& JackMidiClientsTestHooks() { return Hooks(); }

bool JackMidiPort::Send(const std::uint8_t* bytes, std::size_t size) noexcept {
  if (!bytes || size == 0 || size > kRingBytes / 2) return false;
  const auto length = static_cast<std::uint32_t>(size);
  return mSlot->ring.Write(&length, sizeof length, bytes, size);
}

std::uint64_t JackMidiPort::TakeDropped(MidiIn::Drop why) {
  return mSlot->dropped[static_cast<int>(why)].exchange(0, std::memory_order_relaxed);
}

void JackMidiPort::SetIgnore(std::uint8_t flags) { mSlot->ignore.store(flags, std::memory_order_relaxed); }

bool JackMidiPort::Receive(std::vector<std::uint8_t>& message, double& deltaSeconds) {
  JackMidiSlot& s = *mSlot;
  InputHeader header{};
  if (!s.ring.Peek(&header, sizeof header) || s.ring.ReadSpace() < sizeof header + header.size) return false;
  s.ring.Take(nullptr, sizeof header);
  message.resize(header.size);
  s.ring.Take(message.data(), header.size);
  s.queued.fetch_sub(1, std::memory_order_release);
  deltaSeconds = header.delta;
  return true;
}

void JackMidiPort::SetWakeOnInput(bool wake) { mSlot->wake.store(wake, std::memory_order_release); }

void JackMidiPort::WaitForInput(std::chrono::milliseconds timeout) {
  timespec until{};
  clock_gettime(CLOCK_MONOTONIC, &until);
  const long long ns = until.tv_nsec + static_cast<long long>(timeout.count()) * 1000000LL;
  until.tv_sec += static_cast<time_t>(ns / 1000000000LL);
  until.tv_nsec = static_cast<long>(ns % 1000000000LL);
  while (sem_clockwait(&mSlot->ready, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
  }
}

void JackMidiPort::WakeReader() { sem_post(&mSlot->ready); }

}  // namespace mv7::platform
