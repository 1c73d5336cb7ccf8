// MidiDevices: the standalone host's MIDI side. It owns the MIDI input and output objects, the
// port lists shown in Preferences, the merged inputs and the input callback, and writes the
// chosen ports into the host's settings (falling back to "off" when a port cannot be opened).
//
// An object (a client in the MIDI system, which JACK wakes every period) lives only while its
// port is chosen: one per merged input, one for the output; the lists are read through objects
// made for the listing. The program's clients carry its name ("Morva-7 MIDI in", "Morva-7-FX
// MIDI in"), and the lists leave out every port of this process's own clients.
//
// Every input is asked to feed the audio stream (MidiIn::FeedAudioStream): under JACK a chosen
// keyboard then plays into the stream's own client, each note at its frame, and OnInput sees it
// not.
//
// MIDI port choices are kept as text: "off", "all inputs (merged)", one port name, or several
// port names joined by TAB (every chosen input is opened as a merged input and all of them feed
// the same callback and the same two rings to the audio thread).
//
// Under JACK the connections of the program's ports are noted while the server runs; after the
// server stopped and came back, those the user had made by hand are made again once both of
// their ports are there (the chosen ports the watch opens itself).
//
// Nothing is dropped unseen: the inputs, the rings and the audio thread count what does not fit,
// and the watch logs it once a second, one line per reason with its count (app/MidiDrops.h).
//
// Threads: everything on the user-interface thread but OnInput (the MIDI input threads, one at
// a time under MidiInputLock). The audio thread never takes that lock.
// Tests: tests/app/host/MidiDevices_test.cpp, MidiThru_test.cpp; tests/app/jack (a real server).
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/IPlugAPP.h"
#include "app/StandaloneSettings.h"
#include "platform/MidiPorts.h"
#include "support/RetryLater.h"

namespace mv7::app {

enum MidiDirection : int { kMidiIn = 0, kMidiOut = 1 };

inline constexpr const char* kMidiPortOff = "off";
inline constexpr const char* kAllMidiInputsMerged = "all inputs (merged)";

// Client and port names this program uses in the MIDI system: "<program> MIDI in:in",
// "<program> MIDI out:out".
std::string MidiInputClientName();
std::string MidiOutputClientName();
inline constexpr const char* kMidiInputPort = "in";
inline constexpr const char* kMidiOutputPort = "out";

// The names joined with a TAB between each two; no names give "off".
std::string JoinPortNames(const std::vector<std::string>& names);
// Empty text and "off" give no names; otherwise the non-empty pieces between TABs.
std::vector<std::string> SplitPortNames(const std::string& text);

// The one lock every MIDI input callback holds for its whole run, so that the device rings have
// one producer at a time.
std::mutex& MidiInputLock();

class MidiDevices {
 public:
  // What an input may keep before its callback takes it (JACK: a port of the program's own
  // client, filled in the process callback): a keyboard's fast sweep or a controller dump between
  // two wakes of the input's thread, as many as the device ring takes between two blocks. The
  // JACK port's ring holds that many short messages (platform/jack/JackMidiClients.cpp).
  static constexpr unsigned kInputQueueLimit = iplug::DeviceMidiRing::kCapacity;

  // `ports` null: no MIDI system. `saveSettings` stores the settings after a choice fell back
  // to "off". The three must outlive this object.
  MidiDevices(platform::MidiPorts* ports, iplug::IPlugAPP& app, StandaloneSettings& settings,
              std::function<void()> saveSettings);
  ~MidiDevices();
  MidiDevices(const MidiDevices&) = delete;
  MidiDevices& operator=(const MidiDevices&) = delete;

  // Lets the MIDI system be used from now on (without it nothing is listed or opened); false
  // without one. Makes no object.
  bool Init();
  // Rebuilds the input and output port lists (through objects made for it, unless the output's
  // own is there), leaving out this process's own ports.
  void ProbePorts();
  // `name` is taken by value: it may be the very setting that falls back to "off".
  bool SelectDevice(int direction, std::string name);
  bool SelectAllInputs();
  void SelectInputs(const std::vector<std::string>& requested, std::vector<std::string>& opened);
  void CloseMergedInputs();
  // 0 for "off", the 1-based port number, or -1.
  int PortNumber(int direction, const std::string& name);

  // The watch, once a second: closes a chosen port that went (the choice stays) and opens one
  // that is there again, under the same name; then notes which chosen ports are missing. Lists
  // nothing when nothing is chosen. True when anything changed.
  bool WatchChosenPorts();
  // The chosen ports the last watch did not find (inputs in their order; "" for none).
  const std::vector<std::string>& MissingInputs() const { return mMissingInputs; }
  const std::string& MissingOutput() const { return mMissingOutput; }
  // Counts the watch's changes.
  std::uint64_t WatchRevision() const { return mWatchRevision; }

  // Whether the MIDI system is a JACK server's (its ports go when the server stops).
  bool OnJack() const { return mPorts && mEnabled && mPorts->ApiName() == "JACK"; }
  // The MIDI system's server stopped: every object is deleted (a port of a server that went asks
  // it nothing as it goes, and frees what was the program's); the choices stay and the watch
  // rests until Resume.
  void Suspend();
  // The server answers again: the lists are read again and the chosen ports opened, and the
  // connections the user had made to the program's ports by hand (beyond the chosen ports) are
  // put back as their ports come back (NoteConnections).
  void Resume();
  // Where a server keeps the connections (JACK), once a second with the watch: notes those of
  // the program's ports for the server's return, and after a return makes those noted before
  // whose ports are there now (each once). True when the noted connections changed.
  bool NoteConnections();
  bool Suspended() const { return mSuspended; }

  // From now on every input callback returns at once (any thread).
  void StopInput() { mClosing.store(true, std::memory_order_release); }
  // Stops the input, closes every port and deletes the MIDI objects.
  void Close();

  const std::vector<std::string>& InputNames() const { return mInputNames; }
  const std::vector<std::string>& OutputNames() const { return mOutputNames; }
  std::vector<std::string> MergedInputNames() const;
  // Whether the last listing could make both kinds of object (the MIDI system works).
  bool HasObjects() const { return mEnabled && mUsable; }

  // With the watch, once a second: logs what the inputs, the rings and the audio thread dropped
  // since the last call, one line per reason with its count (app/MidiDrops.h).
  void LogDroppedMessages();

  // Every open input's callback (an input's own thread); `devices` is the MidiDevices.
  static void OnInput(double deltaSeconds, const std::uint8_t* bytes, std::size_t size, void* devices);

 private:
  // Adds what `input` dropped to the program's counts.
  void CollectDrops(platform::MidiIn& input);

  std::unique_ptr<platform::MidiIn> CreateInput(std::string& error);
  // The output object, made when there is none; null (logged) when it cannot be made.
  platform::MidiOut* EnsureOutput();
  // Closes the output's port and lets its object go.
  void ReleaseOutput();
  // What the watch sees: the ports there now (own ones left out); `ok` false when no object
  // could list them.
  std::vector<std::string> ListedInputs(bool& ok);
  std::vector<std::string> ListedOutputs(bool& ok);
  // Port names of a listing object, this process's own left out.
  static std::vector<std::string> ListPorts(platform::MidiPortList& ports, const char* direction);

  platform::MidiPorts* mPorts;
  bool mEnabled = false;  // Init ran (not in no-I/O mode)
  bool mUsable = false;   // the last listing made both objects
  iplug::IPlugAPP& mApp;
  StandaloneSettings& mSettings;
  std::function<void()> mSaveSettings;

  std::vector<std::pair<std::string, std::unique_ptr<platform::MidiIn>>> mMergedInputs;
  std::unique_ptr<platform::MidiOut> mOut;
  std::string mOutName;  // the output port open now ("" for none)
  std::vector<std::string> mMissingInputs;
  // Listed, but would not open: asked again later, each time later (support/RetryLater.h).
  std::vector<std::pair<std::string, RetryLater>> mRefusedInputs;
  std::string mMissingOutput;
  std::uint64_t mWatchRevision = 0;
  bool mSuspended = false;
  std::vector<platform::MidiConnection> mKeptConnections;     // those of the program's ports, noted
  std::vector<platform::MidiConnection> mPendingConnections;  // to put back once their ports are there
  std::vector<std::string> mInputNames;
  std::vector<std::string> mOutputNames;
  std::atomic<bool> mClosing{false};  // read by the MIDI input threads
};

}  // namespace mv7::app
