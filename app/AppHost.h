// IPlugAPPHost: the standalone program's application host, one per process. It holds the
// plug-in through the standalone framework class (iplug::IPlugAPP), owns the audio object of
// the chosen driver, the MIDI objects and the three settings records, opens and closes the
// audio stream, and runs the audio callback: every device buffer is cut into 64-frame blocks
// (AppBlockSlicer), the first buffer of a stream fades in from 0 and, when the stream is to
// stop, one more buffer is rendered and faded out to 0 and then only silence follows until the
// user-interface thread, which waited for that, aborts and closes the stream. The wait is
// bounded (about half a second), so a device that stopped calling back cannot hang the exit.
//
// Start-up order: Create (the plug-in), StartUp (host name, settings.ini, the audio object and
// its devices, MIDI, the MIDI selections and their once-a-second watch, every parameter applied,
// processing on), then the
// program calls ReopenAudio once. A device that cannot be opened leaves the program running
// without audio; what failed is kept (AudioProblem) for the window and the Preferences dialog
// to say, and never blocks the start with a box. Under JACK the server's rate and period are
// asked for and kept as the settings.
//
// The device watch (once a second, WatchDevices): a stream the back-end closed by itself (its
// JACK server stopped) is said in AudioProblem, the MIDI ports on that server are closed (the
// choices stay), and once a server of that name answers again the stream opens again, taking
// back the connections it had whose ports are there, and so do the chosen MIDI ports. A JACK
// stream that could not open because no server ran opens the same way once one answers. Each
// change counts in DeviceRevision and is told to the window (SetAudioListener).
//
// Until the user picks a driver in Preferences, each start chooses JACK when a server answers
// (AppServices' jackAnswers), else the desktop's audio; that pick is not saved as the user's. The program's
// own state between runs (StandaloneState.h) is read by LoadProgramState and written by SaveProgramState.
//
// Audio device handling (driver, device lists and names) is in AppHostAudio.cpp; the MIDI side
// (ports, merged inputs, the input callback) is a MidiDevices of its own. The platform comes in through
// AppServices: the real program passes RtAudio, RtMidi, GTK dialogs and the GLib loop; tests pass the fakes.
//
// Device MIDI is played at its time (app/MidiTimeline.h): the stream asks for the keyboards
// itself (AudioStreamRequest::midiInput; JACK) and hands each message at its frame to OnAudioMidi;
// a message from a MIDI input thread is placed by its arrival.
//
// Threads: everything on the user-interface thread but OnAudioBuffer and OnAudioMidi (audio thread) and
// MidiDevices::OnInput (the MIDI input threads, one at a time under one process-wide lock).
// Tests: tests/app/host (fake devices), tests/app/StandaloneState_test.cpp (the state kept between
// runs), tests/app/jack (a real JACK server; JackDevices_test.cpp: a server that goes and comes back;
// JackNoteTiming_test.cpp: when a note sounds; restart/JackRestartMemory_test.cpp: fifty returns).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AppHostBlocks.h"
#include "app/IPlugAPP.h"
#include "app/MidiDevices.h"
#include "app/StandaloneSettings.h"
#include "platform/AppWindow.h"
#include "platform/AudioDevices.h"
#include "platform/Desktop.h"
#include "platform/Dialogs.h"
#include "platform/MidiPorts.h"
#include "platform/UiLoop.h"
#include "platform/WebView.h"

namespace mv7::app {

// The [audio] driver setting. 0 is the desktop's audio API (PulseAudio or ALSA), 1 is JACK,
// which, like the driver it stands in for, opens one device for input and output.
enum AudioDriverType : std::int32_t { kDriverDesktop = 0, kDriverJack = 1 };

// What the host is given of the platform. A service left empty is absent.
struct AppServices {
  platform::UiLoop* uiLoop = nullptr;            // runs the plug-in's 20 ms idle timer
  platform::WebViewFactory* webViews = nullptr;  // makes the editor's view
  platform::Desktop* desktop = nullptr;          // opens the page's web links
  // The audio object of a driver number; null for a number without one.
  std::function<std::unique_ptr<platform::AudioDevices>(int driver)> makeAudio;
  platform::MidiPorts* midi = nullptr;
  // Asked by the start-up report of the MIDI stack.
  platform::MidiStack* midiStack = nullptr;
  platform::Dialogs* dialogs = nullptr;  // message boxes and the plug-in's file choosers
  // Where settings.ini lives; empty: the product folder under the per-user configuration folder.
  std::filesystem::path settingsIniPath;
  // Whether a JACK server answers now (asked at a start while the user picked no driver); empty:
  // never asked.
  std::function<bool()> jackAnswers;
  // The clock device MIDI arrivals and audio buffers are stamped by (iplug::IPlugAPP::MidiClock);
  // null: the steady clock.
  iplug::IPlugAPP::MidiClock midiClock = nullptr;
};

class IPlugAPPHost {
 public:
  static constexpr int kExitFadeTimeoutMs = 500;
  static constexpr int kExitPollMs = 10;
  static constexpr int kServerStartAttempts = 3;   // a JACK stream's open and start, in all
  static constexpr int kServerStartRetryMs = 250;  // between them
  static constexpr int kMidiWatchMs = 1000;        // how often the chosen MIDI ports are looked for
  static constexpr int kStateWatchMs = 1000;       // how often the program's state is looked at
  static constexpr int kStateLatestTicks = 5;      // looks a state that keeps changing waits at most

  // --- The process-wide host ---
  // Makes a host (and its plug-in) and makes it the singleton; a previous one is destroyed
  // after it has been replaced. Throws what the plug-in's construction throws.
  static IPlugAPPHost* Create(AppServices services, iplug::IPlugAPP::Factory make = {});
  static IPlugAPPHost* Instance();
  // Clears the singleton and hands the host over (the main window destroys it this way).
  static std::unique_ptr<IPlugAPPHost> TakeInstance();
  // The plug-in of this build, with its outlets sent to the framework class.
  static iplug::IPlugAPP::Factory DefaultPluginFactory();

  // `make` empty: DefaultPluginFactory.
  explicit IPlugAPPHost(AppServices services, iplug::IPlugAPP::Factory make = {});
  // Ignores MIDI from now on, stops the stream, closes the MIDI ports, then deletes the MIDI
  // objects, the audio object and the plug-in.
  ~IPlugAPPHost();
  IPlugAPPHost(const IPlugAPPHost&) = delete;
  IPlugAPPHost& operator=(const IPlugAPPHost&) = delete;

  // --- Life ---
  // LoadSettings, then OpenDevices; false only when settings.ini cannot be loaded.
  bool StartUp();
  // The plug-in told its host, settings.ini loaded (written when missing), the plug-in reset and
  // activated; false only when settings.ini cannot be loaded.
  bool LoadSettings();
  // The audio back-end and its devices listed, the MIDI ports listed and the chosen ones opened
  // (none in no-I/O mode), and a watch for chosen ports that come back. The stream is opened by
  // ReopenAudio.
  void OpenDevices();
  // Resolves the chosen devices (falling back to the defaults, whose names are then saved) and
  // opens and starts the stream, first making the audio object of the driver setting when the
  // stream's is another driver's. True without doing anything in no-I/O mode.
  bool ReopenAudio();
  // Stops a stream that is open, then opens and starts a new one. The plug-in is reset for the
  // rate and the 64-frame block whether or not the device opens. `failure` gets the back-end's text.
  bool OpenAudioStream(unsigned inputDevice, unsigned outputDevice, int sampleRate, int bufferFrames,
                       std::string* failure = nullptr);
  // What the last ReopenAudio could not do, for the user ("" after a stream started).
  const std::string& AudioProblem() const { return mAudioProblem; }
  // Running: fade out (waiting at most kExitFadeTimeoutMs for the callback), abort, close.
  // Stopped: close. Closed or no audio object: nothing.
  void StopAudioStream();
  // The audio callback (audio thread). Always returns 0.
  static int OnAudioBuffer(double* output, double* input, unsigned frames, double streamTime, unsigned status,
                           void* host);
  // The stream's own MIDI (JACK), at its frame of the buffer the next OnAudioBuffer renders
  // (audio thread).
  static void OnAudioMidi(unsigned frame, const std::uint8_t* bytes, std::size_t size, void* host);

  // --- The device watch (once a second, user-interface thread) ---
  // A stream the back-end closed by itself, a server back, the chosen MIDI ports.
  void WatchDevices();
  // Counts what the watch changed (audio lost or back, MIDI ports gone or back).
  std::uint64_t DeviceRevision() const { return mAudioRevision + mMidi->WatchRevision(); }
  // Told after the watch lost or brought back the audio (the window shows or closes its notice).
  void SetAudioListener(std::function<void()> listener) { mAudioListener = std::move(listener); }
  // True while the host waits for a server that stopped, or was not there, to answer.
  bool WaitingForServer() const { return mWaitingForServer; }

  // --- The program's own state between runs (StandaloneState.h) ---
  // Reads it from the settings folder (nothing when there is none; a state that cannot be read is
  // logged, changes nothing and is moved aside). From then on the state is looked at once a second
  // and written (atomically) once it changed and then held still for a look, or after
  // kStateLatestTicks looks of steady change; SaveProgramState writes it at the end. A state that
  // could not be read nor moved aside is never written over: then nothing of the run is saved.
  void LoadProgramState();
  // Writes it when LoadProgramState ran and it changed since the last write; logs a failure.
  void SaveProgramState();
  // One look of the state watch (the timer's; tests call it).
  void WatchProgramState();
  std::filesystem::path ProgramStatePath() const;

  // --- The main window ---
  void OpenEditor(platform::WindowHandle parent);
  void CloseEditor();
  // The window the editor lives in, for the plug-in's resize requests (null: none).
  void SetMainWindow(platform::AppWindow* window) { mApp->SetWindow(window); }

  // --- settings.ini ---
  bool LoadSettingsIni();
  void SaveSettingsIni();

  // --- Audio devices (AppHostAudio.cpp) ---
  // Replaces the audio object for the [audio] driver setting (none in no-I/O mode), stopping the
  // stream. The object it replaces is kept aside when it is another driver's, and taken back when
  // that driver is chosen again (a JACK stream opened again then gets back its connections).
  void CreateAudioApi();
  // The audio object of `driver`, for listing its devices while the stream runs untouched: the
  // stream's own, or one kept aside (made when needed). Null without a back-end or in no-I/O mode.
  platform::AudioDevices* AudioApiFor(int driver);
  // The driver of the stream's audio object (-1: none made yet).
  int AudioDriver() const { return mAudioDriver; }
  // Rebuilds the input and output device lists and the default devices.
  void ListAudioDevices();
  // The device's name as shown and stored: the text after the first ':' when there is one.
  std::string AudioDeviceName(unsigned id);
  // The first device (of all) whose shown name is exactly `name`.
  std::optional<unsigned> FindAudioDevice(const std::string& name);

  // --- MIDI devices ---
  MidiDevices& Midi() { return *mMidi; }
  const MidiDevices& Midi() const { return *mMidi; }

  // --- State (user-interface thread) ---
  iplug::IPlugAPP& App() { return *mApp; }
  iplug::IPlugAPIBase& Plugin() { return mApp->Api(); }
  iplug::IPlugProcessor& Processor() { return mApp->Processor(); }
  StandaloneSettings& Settings() { return mSettings; }
  StandaloneSettings& DialogStartSettings() { return mDialogStartSettings; }
  const StandaloneSettings& ActiveSettings() const { return mActiveSettings; }
  const std::filesystem::path& SettingsIniPath() const { return mSettingsIniPath; }

  // No device is opened in no-I/O mode, and in screenshot mode (a screenshot path is set).
  void SetNoIO(bool noIO) { mNoIO = noIO; }
  void SetScreenshotPath(std::string path) { mScreenshotPath = std::move(path); }
  const std::string& ScreenshotPath() const { return mScreenshotPath; }
  bool NoIO() const { return mNoIO || !mScreenshotPath.empty(); }

  platform::AudioDevices* AudioApi() { return mAudio.get(); }
  bool AudioStreamRunning() const {
    return mAudio && mAudio->StreamState() == platform::AudioStreamState::kRunning;
  }
  double SampleRate() const { return mSampleRate; }
  // The buffer size the device granted for the current stream.
  unsigned BufferFrames() const { return mBufferFrames; }
  // Frames the output runs late behind the input (0 or 64; see AppBlockSlicer).
  int StreamLatencyFrames() const { return mSlicer.LatencyFrames(); }
  // Frames rendered since the stream opened.
  std::uint32_t SampleCounter() const { return mSampleCounter.load(std::memory_order_relaxed); }
  const std::vector<unsigned>& InputDeviceIds() const { return mInputDeviceIds; }
  const std::vector<unsigned>& OutputDeviceIds() const { return mOutputDeviceIds; }
  std::optional<unsigned> DefaultInputDevice() const { return mDefaultInput; }
  std::optional<unsigned> DefaultOutputDevice() const { return mDefaultOutput; }

 private:
  void ReportAudioProblem(std::string text);
  void WriteProgramState(const std::vector<std::uint8_t>& bytes);
  void WatchAudio();
  void TellAudioChanged();
  static void ApplyFadeRamp(double* buffer, unsigned channels, unsigned frames, bool fadeOut);

  AppServices mServices;
  std::unique_ptr<iplug::IPlugAPP> mApp;  // holds the plug-in
  std::unique_ptr<platform::AudioDevices> mAudio;
  int mAudioDriver = -1;                                // the driver mAudio was made for
  std::unique_ptr<platform::AudioDevices> mAsideAudio;  // another driver's, for its return or a listing
  int mAsideDriver = -1;
  std::unique_ptr<MidiDevices> mMidi;  // after mApp, which it uses
  StandaloneSettings mSettings;
  StandaloneSettings mDialogStartSettings;
  StandaloneSettings mActiveSettings;

  double mSampleRate = 44100.0;
  std::atomic<std::uint32_t> mSampleCounter{0};
  std::uint32_t mCallbackSeen = 0;  // audio thread; reset while no stream runs
  unsigned mBufferFrames = 512;
  unsigned mInChannels = 0;
  unsigned mOutChannels = 0;
  AppBlockSlicer mSlicer;

  // mExiting is read by the audio thread, mFadeOutDone by the user-interface thread.
  std::atomic<bool> mExiting{false};
  std::atomic<bool> mFadeOutDone{false};
  bool mNoIO = false;
  std::string mAudioProblem;
  platform::UiLoop::TimerId mMidiWatchTimer = platform::UiLoop::kNoTimer;
  bool mStreamWanted = false;      // a stream of ours runs, unless the back-end closed it
  bool mWaitingForServer = false;  // the stream opens once the server answers
  std::uint64_t mAudioRevision = 0;
  std::function<void()> mAudioListener;
  bool mKeepsState = false;  // LoadProgramState ran, and may write the state
  platform::UiLoop::TimerId mStateWatchTimer = platform::UiLoop::kNoTimer;
  std::vector<std::uint8_t> mSavedState;  // the state as last written (or read)
  std::vector<std::uint8_t> mSeenState;   // the state as the last look found it
  int mChangingTicks = 0;                 // looks since the state first differed from the written one

  std::optional<unsigned> mDefaultInput;
  std::optional<unsigned> mDefaultOutput;
  std::filesystem::path mSettingsIniPath;
  std::string mScreenshotPath;
  std::vector<unsigned> mInputDeviceIds;
  std::vector<unsigned> mOutputDeviceIds;
};

// A device's name as shown and stored: the text after the first ':' when there is one.
std::string DisplayedDeviceName(const std::string& name);

// The audio library's error report: "\nerrorCallback: ", the text and "\n\n" on the standard
// error stream, for errors of a running stream (a failed open is the log's and the notice's).
// Any thread.
void errorCallback(const std::string& text);

}  // namespace mv7::app
