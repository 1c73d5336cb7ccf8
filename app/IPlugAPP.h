// iplug::IPlugAPP: the standalone framework class. The plug-in object knows no format; this
// glue holds it and translates for it. It carries the two rings that bring MIDI and SysEx from
// the program's MIDI input devices to the audio thread, runs one 64-frame block on behalf of
// the audio callback (device MIDI, device SysEx, then the page's MIDI, then the render), and
// sends MIDI thru and SysEx out through the program's one MIDI output port (AppMidiOut).
//
// The plug-in's outlets are virtual operations of its framework bases; AppPlugin<P> is the
// plug-in class P with those operations sent here, so P itself stays the same in every build:
//   IPlugAPP app(info, [](const iplug::InstanceInfo& i, IPlugAPP& a) {
//     return std::make_unique<AppPlugin<mv7::plugin::Morva7>>(a, i); });
//
// Device MIDI is played at its time (app/MidiTimeline.h): a message the stream brings itself
// (JACK) at its frame, one from a MIDI library's thread by its arrival; each block takes those
// that fall in it at their offsets.
//
// What is dropped on the way in (a full ring or queue, a SysEx too long or cut) is counted where
// it happens, for the host to log (app/MidiDrops.h).
//
// Threads: construction, destruction, SysEx out and resizing on the user-interface thread;
// PushMidiFromDevice / PushSysExFromDevice on the MIDI input threads, one at a time (the host
// holds one lock around them); PushMidiFromStream, BeginBuffer, RunAppBlock and SendMidiOut on
// the audio thread; ResetTimeline while no stream runs; the drop counts on any thread.
// Tests: tests/app/host (AppBlocks_test.cpp, MidiThru_test.cpp, MidiDevices_test.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "app/AppEditorParent.h"
#include "app/DeviceMidiRing.h"
#include "app/IPlugAPPMidiOut.h"
#include "app/MidiDrops.h"
#include "app/MidiTimeline.h"
#include "platform/AppWindow.h"
#include "plugin/framework/IPlugAPIBase.h"
#include "plugin/framework/IPlugProcessor.h"
#include "plugin/framework/InstanceInfo.h"
#include "plugin/framework/MidiMsg.h"
#include "plugin/framework/SpscQueue.h"
#include "support/SysExJoiner.h"

namespace iplug {

class IPlugAPP {
 public:
  static constexpr int kSysExFromDeviceSize = 4;
  static constexpr int kInitialBlockSize = 512;

  // Makes the plug-in; the result must also derive from IPlugProcessor.
  using Factory = std::function<std::unique_ptr<IPlugAPIBase>(const InstanceInfo&, IPlugAPP&)>;

  // User-interface thread. Makes the plug-in, marks every channel connected, sets the block
  // size to 512 and makes sure the 20 ms idle timer runs. Throws std::invalid_argument when the
  // factory makes nothing usable.
  IPlugAPP(const InstanceInfo& info, const Factory& make);
  // Deletes the plug-in first, while the rings and the port are still there.
  ~IPlugAPP();
  IPlugAPP(const IPlugAPP&) = delete;
  IPlugAPP& operator=(const IPlugAPP&) = delete;

  IPlugAPIBase& Api() { return *mPlugin; }
  IPlugProcessor& Processor() { return *mProcessor; }
  template <class P>
  P& Plugin() {
    return dynamic_cast<P&>(*mPlugin);
  }
  AppMidiOut& MidiOutput() { return mMidiOut; }

  // --- MIDI input threads (one at a time) ---
  // False when the message was dropped (the ring is full and it is no release: DeviceMidiRing).
  // Stamped with its arrival (MidiClock).
  bool PushMidiFromDevice(const MidiMsg& msg) { return mMidiFromDevice.Push(msg, mClock()); }
  // False (counted) when over 512 bytes or the queue is full.
  bool PushSysExFromDevice(const std::uint8_t* bytes, std::size_t size);

  // --- Any thread ---
  // Counts messages an input dropped before they reached this object.
  void CountDroppedMidi(mv7::app::MidiDrop why, std::uint64_t n) { mDrops.Count(why, n); }
  // The messages dropped for `why` since the last call, wherever they were counted.
  std::uint64_t TakeDroppedMidi(mv7::app::MidiDrop why);

  // --- Audio thread ---
  // One event the stream brought itself at `frame` of the buffer that begins next: a short
  // message as MIDI defines its length, or a SysEx of up to 512 bytes, whole or in pieces (joined
  // here; a SysEx that cannot be joined or queued is dropped and counted). Timing clock and time
  // code are left out, as the devices' inputs leave them.
  void PushMidiFromStream(unsigned frame, const std::uint8_t* bytes, std::size_t size);
  // A buffer of `frames` begins (now, by MidiClock): the stream's messages and those the devices'
  // ring holds are placed on the time line.
  void BeginBuffer(unsigned frames);
  // User-interface thread, while no stream runs: a new stream at `sampleRate`.
  void ResetTimeline(double sampleRate) {
    mTimeline.Reset(sampleRate);
    mStreamPieces.Reset();
  }
  // The clock device MIDI and buffers are stamped by (nanoseconds; never 0 but for "unknown"),
  // set while no stream runs: the steady clock unless a test drives the buffers at its own pace
  // (a clock that says 0 places every arrival at its buffer's start).
  using MidiClock = std::int64_t (*)();
  static std::int64_t SteadyClockNs();
  void SetMidiClock(MidiClock clock) { mClock = clock ? clock : &SteadyClockNs; }
  // Frames a device message is played after its time now (0 or one block).
  int MidiLatencyFrames() const { return mTimeline.LatencyFrames(); }

  // --- Audio thread ---
  // One block of `frames` (the block size, 64): connects and attaches the channels, hands the
  // device MIDI of this block at its offsets (also shown to the page), the device SysEx (also
  // shown) and the page's MIDI (at offset 0) to the plug-in, then renders.
  void RunAppBlock(double** inputs, double** outputs, int frames);

  // --- The plug-in's outlets ---
  // Audio thread: MIDI thru, when the plug-in declares MIDI output.
  bool SendMidiOut(const MidiMsg& msg);
  // User-interface thread: one SysEx message, when the plug-in declares MIDI output.
  bool SendSysExOut(const SysExMsg& msg);
  // User-interface thread: sent at once (the standalone program does not queue it).
  bool SendSysExFromUI(const SysExMsg& msg) { return SendSysExOut(msg); }
  // User-interface thread: false when the editor already has this size; otherwise the main
  // window's editor area follows (when there is a window) and the size is stored.
  bool EditorResize(int width, int height);
  // The main window the editor lives in (null while there is none).
  void SetWindow(mv7::platform::AppWindow* window) {
    mWindow = window;
    mEditorParent.SetWindow(window);
  }
  // The main window as the editor's parent (null while there is none).
  EditorParent* EditorParentWindow() { return mWindow ? &mEditorParent : nullptr; }
  // User-interface thread: who hears that the editor's page showed its first complete frame.
  void SetFirstFrameListener(std::function<void(std::string_view marks)> listener) {
    mFirstFrameListener = std::move(listener);
  }
  void OnEditorFirstFrame(std::string_view marks) {
    if (mFirstFrameListener) mFirstFrameListener(marks);
  }

 private:
  DeviceMidiRing mMidiFromDevice;
  SpscQueue<SysExRecord, kSysExFromDeviceSize> mSysExFromDevice;
  mv7::app::MidiTimeline mTimeline;  // audio thread
  MidiClock mClock = &SteadyClockNs;
  SpscQueue<SysExRecord, kSysExFromDeviceSize> mSysExFromStream;  // audio thread both ends
  mv7::SysExJoiner<SysExRecord::kMaxBytes> mStreamPieces;         // audio thread
  mv7::app::MidiDrops mDrops;
  AppMidiOut mMidiOut;
  mv7::platform::AppWindow* mWindow = nullptr;
  mv7::app::AppEditorParent mEditorParent;
  std::function<void(std::string_view)> mFirstFrameListener;
  std::unique_ptr<IPlugAPIBase> mPlugin;  // last: goes first
  IPlugProcessor* mProcessor = nullptr;
};

// The plug-in class P with its outlets sent to the standalone framework class.
template <class P>
class AppPlugin final : public P {
 public:
  template <class... Args>
  explicit AppPlugin(IPlugAPP& app, Args&&... args) : P(std::forward<Args>(args)...), mApp(app) {}

  bool SendMidiOut(const MidiMsg& msg) override { return mApp.SendMidiOut(msg); }
  bool SendSysExOut(const SysExMsg& msg) override { return mApp.SendSysExOut(msg); }
  bool SendSysExFromUI(const SysExMsg& msg) override { return mApp.SendSysExFromUI(msg); }
  bool SysExFromUIQueued() const override { return false; }
  bool EditorResize(int width, int height) override { return mApp.EditorResize(width, height); }
  EditorParent* EditorParentWindow() override { return mApp.EditorParentWindow(); }
  void OnEditorFirstFrame(std::string_view marks) override { mApp.OnEditorFirstFrame(marks); }

 private:
  IPlugAPP& mApp;
};

}  // namespace iplug
