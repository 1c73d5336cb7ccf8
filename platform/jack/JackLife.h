// What every JACK client of this process shares: the JACK library keeps one state for all the
// clients of a process, and once any of them has lost its server, the library's next client open
// (from any thread) closes and frees every client the process still holds, without calling their
// shutdown hooks ("server was closed but clients are still allocated, cleanup..."). A handle can
// so be freed under its owner, who may not have been told that its server went.
//
// Hence one rule for the process's clients (the shared question client, the MIDI clients, the
// audio stream): each is opened, used and closed under JackClientsLock, and remembers the life it
// was opened in. The life ends when any client's shutdown hook runs (JackLifeEnded) or when the
// library says it freed the clients; a handle of an ended life is never touched again, not even
// closed (the library frees it, or has), and anything that may open a client (a question through
// JackGraph.h) is followed by another look at the life before a handle is used.
//
// Threads: JackLifeEnded from any thread, a JACK library thread included (lock-free); the rest on
// owner threads, never a JACK process thread.
// Tests: tests/platform/jack (JackLife_test.cpp: a server stopped under every kind of client,
// several times in one process).
#pragma once

#include <jack/types.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace mv7::platform {

// Held while a client is opened, used or closed; recursive, so a question asked while it is held
// (JackGraph.h) takes it again.
std::recursive_mutex& JackClientsLock();

// The current life: counts the times the process's clients were lost.
unsigned JackLife();

// A shutdown hook's call: every client opened so far is of an ended life.
void JackLifeEnded();

// Opens a client without ever starting a server, under JackClientsLock (which the caller may
// hold already); `life` is the life it belongs to. Null when no server answers.
jack_client_t* JackOpenClient(const char* name, unsigned& life);

// Whether a client of `life` may still be touched: its life has not ended. Under the lock.
bool JackLifeGoesOn(unsigned life);

// Whether the JACK library has freed every client of `life` (an ended one): a client opened since
// in a later life means it has (the open frees them, or one before it did), so what their threads
// read may go too.
bool JackLifeFreed(unsigned life);

// Activates a client of `life` whose process callback adds one to `cycles` each cycle. A server
// whose cycle runs late (a busy machine) answers that an activation failed when only its own wait
// for the graph to switch ran out (some periods): the client is in its graph all the same, and a
// client closed at that moment can leave the graph waiting for it forever, so that no client is
// activated again. A failed activation therefore waits up to kLateActivationMs for the client's
// first cycle, and counts as done when it comes. Under JackClientsLock.
inline constexpr int kLateActivationMs = 2000;
bool JackActivate(jack_client_t* client, const std::atomic<std::uint32_t>& cycles, unsigned life);

// Every message of the JACK library goes through here once its handlers are this process's
// (JackGraph.h SendJackMessagesToLog): to the log, and a message that the library freed the
// clients ends the life.
void JackLibraryMessage(const char* text);

}  // namespace mv7::platform
