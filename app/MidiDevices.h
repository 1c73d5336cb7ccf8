// MidiDevices: the standalone host's MIDI side. It owns the MIDI input and output objects, the
// port lists shown in Preferences, the merged inputs and the input callback, and writes the
// chosen ports into the host's settings (falling back to "off" when a port cannot be opened).
//
// MIDI port choices are kept as text: "off", "all inputs (merged)", one port name, or several
// port names joined by TAB (every chosen input is opened as a merged input and all of them feed
// the same callback and the same two rings to the audio thread).
//
// Threads: everything on the user-interface thread but OnInput (the MIDI input threads, one at
// a time under MidiInputLock). The audio thread never takes that lock.
// Tests: tests/app/host/MidiDevices_test.cpp, MidiThru_test.cpp; tests/app/jack (a real server).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/IPlugAPP.h"
#include "app/StandaloneSettings.h"
#include "platform/MidiPorts.h"

namespace mv7::app {

enum MidiDirection : int { kMidiIn = 0, kMidiOut = 1 };

inline constexpr const char* kMidiPortOff = "off";
inline constexpr const char* kAllMidiInputsMerged = "all inputs (merged)";

// Client and port names this program uses in the MIDI system.
inline constexpr const char* kMidiInputClient = "RtMidi Input Client";
inline constexpr const char* kMidiOutputClient = "RtMidi Output Client";
inline constexpr const char* kMidiInputPort = "RtMidi Input";
inline constexpr const char* kMidiOutputPort = "RtMidi Output";

// The names joined with a TAB between each two; no names give "off".
std::string JoinPortNames(const std::vector<std::string>& names);
// Empty text and "off" give no names; otherwise the non-empty pieces between TABs.
std::vector<std::string> SplitPortNames(const std::string& text);

// The one lock every MIDI input callback holds for its whole run, so that the device rings have
// one producer at a time.
std::mutex& MidiInputLock();

class MidiDevices {
 public:
  static constexpr unsigned kInputQueueLimit = 100;

  // `ports` null: no MIDI system. `saveSettings` stores the settings after a choice fell back
  // to "off". The three must outlive this object.
  MidiDevices(platform::MidiPorts* ports, iplug::IPlugAPP& app, StandaloneSettings& settings,
              std::function<void()> saveSettings);
  ~MidiDevices();
  MidiDevices(const MidiDevices&) = delete;
  MidiDevices& operator=(const MidiDevices&) = delete;

  // Makes the input and output objects and hands the output to the framework's MIDI out.
  bool Init();
  // Rebuilds the input and output port lists.
  void ProbePorts();
  // `name` is taken by value: it may be the very setting that falls back to "off".
  bool SelectDevice(int direction, std::string name);
  bool SelectAllInputs();
  void SelectInputs(const std::vector<std::string>& requested, std::vector<std::string>& opened);
  void CloseMergedInputs();
  // 0 for "off", the 1-based port number, or -1.
  int PortNumber(int direction, const std::string& name);

  // From now on every input callback returns at once (any thread).
  void StopInput() { mClosing.store(true, std::memory_order_release); }
  // Stops the input, closes every port and deletes the MIDI objects.
  void Close();

  const std::vector<std::string>& InputNames() const { return mInputNames; }
  const std::vector<std::string>& OutputNames() const { return mOutputNames; }
  std::vector<std::string> MergedInputNames() const;
  bool HasObjects() const { return mIn && mOut; }

  // Every open input's callback (an input's own thread); `devices` is the MidiDevices.
  static void OnInput(double deltaSeconds, const std::uint8_t* bytes, std::size_t size, void* devices);

 private:
  std::unique_ptr<platform::MidiIn> CreateInput(std::string& error);

  platform::MidiPorts* mPorts;
  iplug::IPlugAPP& mApp;
  StandaloneSettings& mSettings;
  std::function<void()> mSaveSettings;

  std::unique_ptr<platform::MidiIn> mIn;
  std::vector<std::pair<std::string, std::unique_ptr<platform::MidiIn>>> mMergedInputs;
  std::unique_ptr<platform::MidiOut> mOut;
  std::vector<std::string> mInputNames;
  std::vector<std::string> mOutputNames;
  std::atomic<bool> mClosing{false};  // read by the MIDI input threads
};

}  // namespace mv7::app
