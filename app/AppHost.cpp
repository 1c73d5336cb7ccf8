#include "app/AppHost.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/StandaloneState.h"
#include "plugin/BuildSettings.h"
#include "plugin/Morva7.h"
#include "support/FileIo.h"
#include "support/Logger.h"
#include "support/StartupClock.h"

namespace mv7::app {

namespace {

// The singleton's slot. The log and the MIDI input lock are built first, so that they outlive
// a host destroyed at process exit.
std::unique_ptr<IPlugAPPHost>& HostSlot() {
  static std::unique_ptr<IPlugAPPHost>* slot = [] {
    Logger::Instance();
    MidiInputLock();
    static std::unique_ptr<IPlugAPPHost> host;
    return &host;
  }();
  return *slot;
}

constexpr int kFallbackSampleRate = 48000;
constexpr int kFallbackBufferFrames = 512;

}  // namespace

IPlugAPPHost* IPlugAPPHost::Create(AppServices services, iplug::IPlugAPP::Factory make) {
  auto host = std::make_unique<IPlugAPPHost>(std::move(services), std::move(make));
  IPlugAPPHost* made = host.get();
  std::unique_ptr<IPlugAPPHost> previous = std::exchange(HostSlot(), std::move(host));
  previous.reset();
  return made;
}

IPlugAPPHost* IPlugAPPHost::Instance() { return HostSlot().get(); }

std::unique_ptr<IPlugAPPHost> IPlugAPPHost::TakeInstance() { return std::exchange(HostSlot(), nullptr); }

iplug::IPlugAPP::Factory IPlugAPPHost::DefaultPluginFactory() {
  return [](const iplug::InstanceInfo& info, iplug::IPlugAPP& app) -> std::unique_ptr<iplug::IPlugAPIBase> {
    return std::make_unique<iplug::AppPlugin<plugin::Morva7>>(app, info);
  };
}

IPlugAPPHost::IPlugAPPHost(AppServices services, iplug::IPlugAPP::Factory make)
    : mServices(std::move(services)) {
  iplug::InstanceInfo info{mServices.uiLoop, mServices.webViews, mServices.desktop, mServices.dialogs,
                           mServices.midi};
  info.midiStack = mServices.midiStack;
  mApp = std::make_unique<iplug::IPlugAPP>(info, make ? make : DefaultPluginFactory());
  mApp->SetMidiClock(mServices.midiClock);
  mMidi = std::make_unique<MidiDevices>(mServices.midi, *mApp, mSettings, [this] { SaveSettingsIni(); });
}

IPlugAPPHost::~IPlugAPPHost() {
  if (mMidiWatchTimer != platform::UiLoop::kNoTimer) mServices.uiLoop->StopTimer(mMidiWatchTimer);
  if (mStateWatchTimer != platform::UiLoop::kNoTimer) mServices.uiLoop->StopTimer(mStateWatchTimer);
  mMidi->StopInput();
  StopAudioStream();

  mMidi->Close();
  mApp->SetWindow(nullptr);

  mMidi.reset();
  mAudio.reset();
  mAsideAudio.reset();
  mApp.reset();
}

bool IPlugAPPHost::StartUp() {
  if (!LoadSettings()) return false;
  OpenDevices();
  return true;
}

bool IPlugAPPHost::LoadSettings() {
  Plugin().SetHost("standalone", Plugin().Version());
  if (!LoadSettingsIni()) return false;
  Plugin().OnParamsReset(ParamChangeSource::Reset);
  Processor().OnActivate(true);
  return true;
}

void IPlugAPPHost::OpenDevices() {
  // Until the user picks a driver, each start goes to the audio a JACK server runs when one
  // answers, else to the desktop's. The pick is the program's: it is shown, never kept as the user's.
  if (!mSettings.mDriverChosen && !NoIO() && mServices.jackAnswers) {
    const bool jack = mServices.jackAnswers();
    const std::int32_t driver = jack ? kDriverJack : kDriverDesktop;
    Logger::Instance().Log(
        "OpenDevices: no driver picked by the user; %s",
        jack ? "a JACK server answers: JACK" : "no JACK server answers: the desktop's audio");
    if (driver != mSettings.mAudioDriverType) {
      mSettings.mAudioDriverType = driver;
      SaveSettingsIni();
    }
  }
  CreateAudioApi();
  ListAudioDevices();
  LogStartupStep("audio devices listed");
  if (!NoIO()) mMidi->Init();
  mMidi->ProbePorts();
  LogStartupStep("MIDI ports listed");
  mMidi->SelectDevice(kMidiIn, mSettings.mMidiInDev);
  mMidi->SelectDevice(kMidiOut, mSettings.mMidiOutDev);
  LogStartupStep("MIDI devices opened");
  if (!NoIO() && mServices.uiLoop) {
    // A chosen keyboard that is unplugged and plugged in again plays again.
    mMidiWatchTimer = mServices.uiLoop->StartTimer(kMidiWatchMs, [this] { WatchDevices(); });
  }
}

bool IPlugAPPHost::LoadSettingsIni() {
  mSettingsIniPath =
      mServices.settingsIniPath.empty()
          ? app::SettingsIniPath(plugin::kEffectBuild ? kEffectProductFolder : kInstrumentProductFolder)
          : mServices.settingsIniPath;
  return app::LoadSettingsIni(mSettingsIniPath, mSettings);
}

void IPlugAPPHost::SaveSettingsIni() {
  if (mSettingsIniPath.empty()) return;  // nothing was loaded: there is no file to keep
  app::SaveSettingsIni(mSettingsIniPath, mSettings);
}

void IPlugAPPHost::ReportAudioProblem(std::string text) {
  Logger::Instance().Log("ReopenAudio: %s", text.c_str());
  mAudioProblem = std::move(text);
}

bool IPlugAPPHost::ReopenAudio() {
  if (NoIO()) return true;
  // The Preferences dialog lists another driver's devices without touching the stream: the
  // driver changes here, on OK or Apply.
  if (mAudioDriver != mSettings.mAudioDriverType) {
    CreateAudioApi();
    ListAudioDevices();
  }
  if (!mAudio) {
    // A driver number without a back-end (a hand-edited settings.ini): nothing to look up.
    ReportAudioProblem("No audio back-end for driver " + std::to_string(mSettings.mAudioDriverType) + ".");
    return false;
  }
  const bool oneDevice = mAudioDriver == kDriverJack;
  const std::string inName = oneDevice ? mSettings.mAudioOutDev : mSettings.mAudioInDev;
  const std::string outName = mSettings.mAudioOutDev;
  std::optional<unsigned> in = FindAudioDevice(inName);
  std::optional<unsigned> out = FindAudioDevice(outName);
  // An instrument opens an output-only stream: a missing input device is no reason to stay silent.
  const bool needsInput = Processor().NChannels(iplug::kInput) > 0;

  bool changed = false;
  if (!in && mDefaultInput) {
    in = mDefaultInput;
    changed = true;
    if (!mInputDeviceIds.empty()) mSettings.mAudioInDev = AudioDeviceName(*in);
  }
  if (!out && mDefaultOutput) {
    out = mDefaultOutput;
    changed = true;
    if (!mOutputDeviceIds.empty()) mSettings.mAudioOutDev = AudioDeviceName(*out);
  }
  if (!out || (needsInput && !in)) {
    if (changed) SaveSettingsIni();
    // The real cause where the back-end knows it (no server), else the device that is not there.
    if (const std::string why = mAudio->Unavailable(); !why.empty()) {
      mWaitingForServer = true;
      ReportAudioProblem(mAudio->ApiName() + ": " + why + "; the audio starts when it answers.");
      return false;
    }
    const std::string missing = !out ? outName : inName;
    ReportAudioProblem(mAudio->ApiName() + (mOutputDeviceIds.empty() && mInputDeviceIds.empty()
                                                ? std::string(": the system lists no audio device.")
                                                : ": no audio device '" + missing + "' was found."));
    return false;
  }
  // A server (JACK) runs its device at its own rate and period: ask for those, never for a
  // choice it cannot honour, and keep them as the settings the dialog shows.
  int rate = mSettings.mAudioSR;
  int frames = mSettings.mBufferSize;
  if (const std::optional<platform::AudioDeviceInfo> info = mAudio->DeviceInfo(*out);
      info && info->serverBufferFrames > 0 && !info->sampleRates.empty()) {
    rate = static_cast<int>(info->sampleRates.front());
    frames = static_cast<int>(info->serverBufferFrames);
    changed = changed || rate != mSettings.mAudioSR || frames != mSettings.mBufferSize;
    mSettings.mAudioSR = rate;
    mSettings.mBufferSize = frames;
  }
  if (changed) SaveSettingsIni();
  std::string error;
  if (!OpenAudioStream(in.value_or(0), *out, rate, frames, &error)) {
    if (const std::string why = mAudio->Unavailable(); !why.empty()) {
      mWaitingForServer = true;  // it went between the listing and the open
      ReportAudioProblem(mAudio->ApiName() + ": " + why + "; the audio starts when it answers.");
      return false;
    }
    ReportAudioProblem(mAudio->ApiName() + ": the audio device could not be opened" +
                       (error.empty() ? std::string(".") : " (" + error + ")."));
    return false;
  }
  mWaitingForServer = false;
  mAudioProblem.clear();
  return true;
}

void IPlugAPPHost::WatchDevices() {
  WatchAudio();
  if (!mMidi->Suspended()) {
    mMidi->WatchChosenPorts();
    mMidi->NoteConnections();
  }
  mMidi->LogDroppedMessages();
}

void IPlugAPPHost::TellAudioChanged() {
  ++mAudioRevision;
  if (mAudioListener) mAudioListener();
}

void IPlugAPPHost::WatchAudio() {
  if (NoIO() || !mAudio) return;
  Logger& log = Logger::Instance();
  if (mStreamWanted) {
    if (AudioStreamRunning()) {
      // What the user connected, to put back after a server's return.
      if (mAudio->NoteConnections()) log.Log("WatchAudio: the stream's connections changed (noted)");
      return;
    }
    // The back-end closed the stream by itself: its server stopped (or the device went).
    mStreamWanted = false;
    const bool server = mAudioDriver == kDriverJack;
    const std::string why = mAudio->Unavailable();
    log.Log("WatchAudio: the %s stream stopped by itself (%s)", mAudio->ApiName().c_str(),
            why.empty() ? "its server or device ended it" : why.c_str());
    if (server) {
      mWaitingForServer = true;
      mAudioProblem = mAudio->ApiName() + ": the server stopped" + (why.empty() ? "" : " (" + why + ")") +
                      "; the audio starts again when it answers.";
      // The MIDI ports on that server went with it: closed, their choices kept.
      if (mMidi->OnJack()) mMidi->Suspend();
    } else {
      mAudioProblem = mAudio->ApiName() + ": the audio device stopped.";
    }
    log.Log("ReopenAudio: %s", mAudioProblem.c_str());
    TellAudioChanged();
    return;
  }
  if (!mWaitingForServer) return;
  if (!mAudio->Unavailable().empty()) return;
  // An open Preferences dialog shows another driver: the user's OK or Apply decides.
  if (mAudioDriver != mSettings.mAudioDriverType) return;
  log.Log("WatchAudio: the %s server answers again; opening the stream and the MIDI ports",
          mAudio->ApiName().c_str());
  mWaitingForServer = false;
  ListAudioDevices();
  ReopenAudio();  // waits again when the server went once more
  if (mMidi->Suspended()) mMidi->Resume();
  TellAudioChanged();
}

std::filesystem::path IPlugAPPHost::ProgramStatePath() const {
  return mSettingsIniPath.empty() ? std::filesystem::path() : mSettingsIniPath.parent_path() / kStateFileName;
}

void IPlugAPPHost::LoadProgramState() {
  const std::filesystem::path path = ProgramStatePath();
  if (path.empty()) return;
  Logger& log = Logger::Instance();
  // The window's size is the window's own (window-state.json), not the state's.
  iplug::IPlugAPIBase& plugin = Plugin();
  const int width = plugin.EditorWidth();
  const int height = plugin.EditorHeight();
  std::string error;
  switch (LoadStandaloneState(path, plugin, error)) {
    case StateLoad::kLoaded:
      plugin.SetEditorSize(width, height);
      log.Log("ProgramState: loaded %s", PathToUtf8(path).c_str());
      break;
    case StateLoad::kNoFile:
      log.Log("ProgramState: none yet (%s); starting from Init", PathToUtf8(path).c_str());
      break;
    case StateLoad::kRefused: {
      // Kept aside, not overwritten: a state a later version wrote, say, is not lost.
      std::filesystem::path aside = path;
      aside += kUnreadableStateSuffix;
      std::error_code ec;
      std::filesystem::rename(path, aside, ec);
      if (ec) {
        // It stays where it is, and nothing of this run is written over it.
        log.Log(
            "ProgramState: %s could not be read (%s) nor moved aside (%s); it is kept as it is and "
            "this run's state is not saved; starting from Init",
            PathToUtf8(path).c_str(), error.c_str(), ec.message().c_str());
        return;
      }
      log.Log("ProgramState: %s could not be read (%s); kept as %s; starting from Init",
              PathToUtf8(path).c_str(), error.c_str(), PathToUtf8(aside).c_str());
      break;
    }
  }
  mKeepsState = true;
  // What is there now counts as kept: only a change is written.
  mSavedState.clear();
  StandaloneStateBytes(plugin, mSavedState, error);
  mSeenState = mSavedState;
  if (mServices.uiLoop && mStateWatchTimer == platform::UiLoop::kNoTimer)
    mStateWatchTimer = mServices.uiLoop->StartTimer(kStateWatchMs, [this] { WatchProgramState(); });
}

void IPlugAPPHost::WatchProgramState() {
  if (!mKeepsState) return;
  std::vector<std::uint8_t> now;
  std::string error;
  if (!StandaloneStateBytes(Plugin(), now, error)) return;
  if (now == mSavedState) {
    mSeenState = std::move(now);
    mChangingTicks = 0;
    return;
  }
  // Written once a look finds it as the last one did (the player paused), or after a while of
  // steady changes (a long gesture): a crash loses at most the last few seconds.
  const bool settled = now == mSeenState;
  ++mChangingTicks;
  if (!settled && mChangingTicks < kStateLatestTicks) {
    mSeenState = std::move(now);
    return;
  }
  mChangingTicks = 0;
  WriteProgramState(now);
  mSeenState = std::move(now);
}

void IPlugAPPHost::WriteProgramState(const std::vector<std::uint8_t>& bytes) {
  const std::filesystem::path path = ProgramStatePath();
  std::string error;
  if (WriteStandaloneState(path, bytes, error)) {
    mSavedState = bytes;
    Logger::Instance().Log("ProgramState: saved %s", PathToUtf8(path).c_str());
  } else {
    Logger::Instance().Log("ProgramState: NOT saved to %s: %s", PathToUtf8(path).c_str(), error.c_str());
  }
}

void IPlugAPPHost::SaveProgramState() {
  if (!mKeepsState) return;
  std::vector<std::uint8_t> bytes;
  std::string error;
  if (!StandaloneStateBytes(Plugin(), bytes, error)) {
    Logger::Instance().Log("ProgramState: NOT saved to %s: %s", PathToUtf8(ProgramStatePath()).c_str(),
                           error.c_str());
    return;
  }
  // An unchanged state is on disk already; a file that went meanwhile is written again.
  std::error_code ec;
  if (bytes == mSavedState && std::filesystem::exists(ProgramStatePath(), ec)) return;
  WriteProgramState(bytes);
}

bool IPlugAPPHost::OpenAudioStream(unsigned inputDevice, unsigned outputDevice, int sampleRate,
                                   int bufferFrames, std::string* failure) {
  StopAudioStream();

  iplug::IPlugProcessor& proc = Processor();
  mInChannels = static_cast<unsigned>(std::max(proc.NChannels(iplug::kInput), 0));
  mOutChannels = static_cast<unsigned>(std::max(proc.NChannels(iplug::kOutput), 0));
  // A hand-edited settings.ini may hold nonsense; the device is asked for something it can do.
  if (sampleRate < kMinSampleRateHz || sampleRate > kMaxSampleRateHz) sampleRate = kFallbackSampleRate;
  if (bufferFrames < kMinBufferFrames || bufferFrames > kMaxBufferFrames)
    bufferFrames = kFallbackBufferFrames;

  mBufferFrames = static_cast<unsigned>(bufferFrames);
  mSampleCounter.store(0, std::memory_order_relaxed);
  mCallbackSeen = 0;
  mExiting.store(false);
  mFadeOutDone.store(false);
  mSampleRate = sampleRate;
  mSlicer.Prepare(static_cast<int>(mInChannels), static_cast<int>(mOutChannels));
  mApp->ResetTimeline(mSampleRate);

  proc.ChangeBlockSize(kAppBlockFrames);
  proc.SetSampleRate(mSampleRate);
  proc.OnReset();

  if (!mAudio) return false;
  platform::AudioStreamRequest request;
  if (mInChannels > 0) request.input = platform::AudioStreamSide{inputDevice, mInChannels, 0};
  request.output = platform::AudioStreamSide{outputDevice, mOutChannels, 0};
  request.sampleRate = static_cast<unsigned>(sampleRate);
  request.bufferFrames = mBufferFrames;
  request.streamName = Plugin().ProductName();
  request.midiInput = &IPlugAPPHost::OnAudioMidi;  // where the stream takes the keyboards itself

  unsigned granted = mBufferFrames;
  std::string error;
  std::string& said = failure ? *failure : error;
  // A busy JACK server now and then refuses a client its activation (its wait for the next cycle
  // ran out): a server's start is tried again with a fresh client before the user is told.
  const int attempts = mAudioDriver == kDriverJack ? kServerStartAttempts : 1;
  for (int attempt = 1;; ++attempt) {
    error.clear();
    if (!mAudio->OpenStream(request, &IPlugAPPHost::OnAudioBuffer, this, granted, error)) {
      said = error;  // the caller says it; the terminal is no place for it
      Logger::Instance().Log("OpenAudioStream: FAILED to open (%s, in=%u out=%u sr=%d buffer=%d): %s",
                             mAudio->ApiName().c_str(), inputDevice, outputDevice, sampleRate, bufferFrames,
                             error.c_str());
      return false;
    }
    mBufferFrames = granted;
    if (mAudio->StartStream(error)) break;
    mAudio->CloseStream();
    if (attempt == attempts) {
      said = error;
      Logger::Instance().Log("OpenAudioStream: FAILED to start: %s", error.c_str());
      return false;
    }
    Logger::Instance().Log(
        "OpenAudioStream: the server did not start the stream (%s); trying again (%d of %d)", error.c_str(),
        attempt + 1, attempts);
    std::this_thread::sleep_for(std::chrono::milliseconds(kServerStartRetryMs));
  }
  mActiveSettings.CopyFrom(mSettings);
  mStreamWanted = true;
  Logger::Instance().Log("OpenAudioStream: %s running (in=%u out=%u sr=%d buffer=%u, asked %d)",
                         mAudio->ApiName().c_str(), inputDevice, outputDevice, sampleRate, granted,
                         bufferFrames);
  return true;
}

void IPlugAPPHost::StopAudioStream() {
  mStreamWanted = false;
  if (!mAudio) return;
  switch (mAudio->StreamState()) {
    case platform::AudioStreamState::kClosed:
      return;
    case platform::AudioStreamState::kRunning: {
      mExiting.store(true, std::memory_order_release);
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExitFadeTimeoutMs);
      while (!mFadeOutDone.load(std::memory_order_acquire) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(kExitPollMs));
      }
      if (!mFadeOutDone.load(std::memory_order_acquire)) {
        Logger::Instance().Log("StopAudioStream: no fade-out from the device within %d ms, stopping anyway",
                               kExitFadeTimeoutMs);
      }
      mAudio->AbortStream();
      mAudio->CloseStream();
      return;
    }
    default:
      mAudio->CloseStream();
      return;
  }
}

void IPlugAPPHost::ApplyFadeRamp(double* buffer, unsigned channels, unsigned frames, bool fadeOut) {
  if (!buffer || frames == 0) return;
  const double n = static_cast<double>(frames);
  for (unsigned c = 0; c < channels; ++c) {
    double* run = buffer + static_cast<std::size_t>(c) * frames;
    for (unsigned i = 0; i < frames; ++i) {
      const double gain = fadeOut ? static_cast<double>(frames - 1 - i) / n : static_cast<double>(i) / n;
      run[i] *= gain;
    }
  }
}

int IPlugAPPHost::OnAudioBuffer(double* output, double* input, unsigned frames, double streamTime,
                                unsigned status, void* user) {
  auto* host = static_cast<IPlugAPPHost*>(user);
  if (frames == 0) return 0;  // nothing to play, and no fade spent on it
  if (host->mFadeOutDone.load(std::memory_order_acquire)) {
    if (output) std::fill(output, output + static_cast<std::size_t>(frames) * host->mOutChannels, 0.0);
    host->mCallbackSeen = 1;
    return 0;
  }
  host->mApp->BeginBuffer(frames);
  const bool exiting = host->mExiting.load(std::memory_order_acquire);
  const bool ramp = host->mCallbackSeen == 0 || exiting;
  if (ramp) ApplyFadeRamp(input, host->mInChannels, frames, exiting);

  iplug::IPlugAPP& app = *host->mApp;
  host->mSlicer.Process(output, input, static_cast<int>(frames), [&](double** in, double** out) {
    app.RunAppBlock(in, out, kAppBlockFrames);
    host->mSampleCounter.fetch_add(kAppBlockFrames, std::memory_order_relaxed);
  });

  if (ramp) ApplyFadeRamp(output, host->mOutChannels, frames, exiting);
  if (exiting) host->mFadeOutDone.store(true, std::memory_order_release);
  host->mCallbackSeen = 1;
  return 0;
}

void IPlugAPPHost::OnAudioMidi(unsigned frame, const std::uint8_t* bytes, std::size_t size, void* user) {
  static_cast<IPlugAPPHost*>(user)->mApp->PushMidiFromStream(frame, bytes, size);
}

void IPlugAPPHost::OpenEditor(platform::WindowHandle parent) { Plugin().OpenWindow(parent); }

void IPlugAPPHost::CloseEditor() { Plugin().CloseEditorWindow(); }

void errorCallback(const std::string& text) { std::fprintf(stderr, "\nerrorCallback: %s\n\n", text.c_str()); }

}  // namespace mv7::app
