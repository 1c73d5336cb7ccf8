#include "platform/rtaudio/RtAudioDevices.h"

#include "platform/jack/JackAudioStream.h"
#include "platform/jack/JackGraph.h"

#include <alsa/asoundlib.h>
#include <rtaudio/RtAudio.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

#include "support/Logger.h"

namespace mv7::platform {

namespace {

// RtAudio's error hook has no user data, so the handler is process-wide: there is one audio
// object at a time. The last text is kept per thread for an open that fails without a throw.
std::atomic<AudioErrorHandler> gErrorHandler{nullptr};
thread_local std::string tLastError;
// While set (inside an open or a start), errors are only kept: the caller gets them back and
// reports them once.
thread_local bool tCapturing = false;

struct Capture {
  Capture() {
    tLastError.clear();
    tCapturing = true;
  }
  ~Capture() { tCapturing = false; }
};

void OnRtAudioError(RtAudioError::Type type, const std::string& text) {
  tLastError = text;
  if (tCapturing) return;
  if (AudioErrorHandler handler = gErrorHandler.load()) {
    handler(text);
  } else {
    std::cerr << '\n' << text << "\n\n";
  }
}

RtAudio::Api ApiForDriver(int driver) {
  if (driver == kAudioDriverJack) return RtAudio::UNIX_JACK;
  if (driver == kAudioDriverDesktop)
    return PulseServerAvailable() ? RtAudio::LINUX_PULSE : RtAudio::LINUX_ALSA;
  return RtAudio::UNSPECIFIED;
}

std::string ApiName(RtAudio::Api api) {
  switch (api) {
    case RtAudio::UNIX_JACK:
      return "JACK";
    case RtAudio::LINUX_PULSE:
      return "PulseAudio";
    case RtAudio::LINUX_ALSA:
      return "ALSA";
    default:
      return {};
  }
}

class RtAudioDevices final : public AudioDevices {
 public:
  // The library's warnings while devices are probed go to its error hook (the log), not the
  // terminal.
  explicit RtAudioDevices(RtAudio::Api api) : mApi(api), mAudio(api) { mAudio.showWarnings(false); }
  ~RtAudioDevices() override { CloseStream(); }

  std::string ApiName() const override { return mv7::platform::ApiName(mApi); }

  // Every call lists the devices afresh (a device may have come or gone); DeviceInfo answers
  // from that list.
  std::vector<unsigned> DeviceIds() override {
    Refresh();
    std::vector<unsigned> ids;
    for (unsigned i = 0; i < mInfos.size(); ++i) ids.push_back(i);
    return ids;
  }

  std::optional<AudioDeviceInfo> DeviceInfo(unsigned id) override {
    if (!mListed) Refresh();
    if (id >= mInfos.size()) {
      OnRtAudioError(RtAudioError::WARNING, "RtAudioDevices: no device " + std::to_string(id));
      return std::nullopt;
    }
    return mInfos[id];
  }

  bool OpenStream(const AudioStreamRequest& request, AudioCallback callback, void* user,
                  unsigned& grantedFrames, std::string& error) override {
    if (mApi == RtAudio::UNIX_JACK) return OpenJackStream(request, callback, user, grantedFrames, error);
    if (mAudio.isStreamOpen()) {
      error = "RtAudioDevices: a stream is already open";
      return false;
    }
    RtAudio::StreamParameters in, out;
    if (request.input) in = {request.input->deviceId, request.input->channels, request.input->firstChannel};
    if (request.output)
      out = {request.output->deviceId, request.output->channels, request.output->firstChannel};
    RtAudio::StreamOptions options;
    options.flags = RTAUDIO_NONINTERLEAVED;
    // A stream opened again under JACK takes back the connections its last one had (the user's,
    // to a recorder say) instead of the library's to the system's ports.
    if (mKeptConnections) options.flags |= RTAUDIO_JACK_DONT_CONNECT;
    options.streamName = request.streamName;
    mStreamName = request.streamName;
    unsigned frames = request.bufferFrames;
    mCallback = callback;
    mUser = user;
    Capture capture;
    try {
      mAudio.openStream(request.output ? &out : nullptr, request.input ? &in : nullptr, RTAUDIO_FLOAT64,
                        request.sampleRate, &frames, &RtAudioDevices::Trampoline, this, &options,
                        &OnRtAudioError);
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    } catch (...) {
      error = "RtAudioDevices: unknown exception while opening the stream";
      return false;
    }
    if (!mAudio.isStreamOpen()) {
      error = tLastError.empty() ? "RtAudioDevices: the stream did not open" : tLastError;
      return false;
    }
    grantedFrames = frames;
    return true;
  }

  bool StartStream(std::string& error) override {
    if (mApi == RtAudio::UNIX_JACK) {
      if (!mJack) {
        error = "RtAudioDevices: no stream is open";
        return false;
      }
      if (!mJack->Start(mKeptConnections.has_value(), error)) return false;
      // Still kept once put back: a server that stops again before the next note leaves them
      // for the stream after it.
      if (mKeptConnections) JackConnect(*mKeptConnections);
      return true;
    }
    Capture capture;
    try {
      mAudio.startStream();
    } catch (const std::exception& e) {
      error = e.what();
      return false;
    }
    if (!mAudio.isStreamRunning()) {
      error = tLastError.empty() ? "RtAudioDevices: the stream did not start" : tLastError;
      return false;
    }
    if (mKeptConnections) JackConnect(*mKeptConnections);
    return true;
  }

  void AbortStream() override {
    if (mJack) {
      KeepConnections();
      mJack->Stop();
      return;
    }
    try {
      KeepConnections();
      if (mAudio.isStreamRunning()) mAudio.abortStream();
    } catch (const std::exception& e) {
      OnRtAudioError(RtAudioError::WARNING, e.what());
    }
  }

  void CloseStream() override {
    if (mJack) {
      KeepConnections();
      if (const unsigned n = mJack->TakeOversizedPeriods())
        OnRtAudioError(RtAudioError::WARNING, "JACK: " + std::to_string(n) + " periods too long to play");
      mJack.reset();
      return;
    }
    try {
      if (!mAudio.isStreamOpen()) return;
      KeepConnections();
      mAudio.closeStream();
    } catch (const std::exception& e) {
      OnRtAudioError(RtAudioError::WARNING, e.what());
    }
  }

  AudioStreamState StreamState() const override {
    if (mApi == RtAudio::UNIX_JACK) {
      // A stream whose server went reads closed, as the seam promises.
      if (!mJack || mJack->Gone()) return AudioStreamState::kClosed;
      return mJack->Running() ? AudioStreamState::kRunning : AudioStreamState::kStopped;
    }
    if (mAudio.isStreamRunning()) return AudioStreamState::kRunning;
    return mAudio.isStreamOpen() ? AudioStreamState::kStopped : AudioStreamState::kClosed;
  }

  void SetErrorHandler(AudioErrorHandler handler) override { gErrorHandler.store(handler); }

  std::string Unavailable() override {
    if (mApi != RtAudio::UNIX_JACK || JackServerAnswers()) return {};
    return "no JACK server \"" + JackServerName() + "\" is running";
  }

  bool NoteConnections() override {
    if (mApi != RtAudio::UNIX_JACK || !mJack || !mJack->Running() || mStreamName.empty()) return false;
    std::vector<JackConnection> now = JackConnectionsOfClient(mStreamName);
    if (mKeptConnections && *mKeptConnections == now) return false;
    mKeptConnections = std::move(now);
    return true;
  }

 private:
  void Refresh() {
    if (mApi == RtAudio::UNIX_JACK) {
      RefreshFromJack();
      return;
    }
    mInfos.clear();
    try {
      const unsigned count = mAudio.getDeviceCount();
      for (unsigned i = 0; i < count; ++i) {
        const RtAudio::DeviceInfo info = mAudio.getDeviceInfo(i);
        if (info.probed) {
          mInfos.push_back(AudioDeviceInfo{info.name, info.inputChannels, info.outputChannels,
                                           info.isDefaultInput, info.isDefaultOutput, info.sampleRates});
        } else {
          mInfos.push_back(std::nullopt);
        }
      }
    } catch (const std::exception& e) {
      OnRtAudioError(RtAudioError::WARNING, e.what());
    }
    mListed = true;
  }

  // Under JACK the list comes through the process's one question client, numbered as the
  // library numbers it (platform/jack/JackGraph.h): the library's own listing opens and closes a
  // client for each device, and the JACK library handles that churn worst (a thread of a client
  // just closed can fault while the next one opens). The first device is the default, as there.
  void RefreshFromJack() {
    mInfos.clear();
    const unsigned rate = JackServerRate();
    const unsigned period = JackServerPeriod();
    const std::vector<JackAudioDevice> devices = JackAudioDevices();
    for (std::size_t i = 0; i < devices.size(); ++i) {
      const JackAudioDevice& d = devices[i];
      AudioDeviceInfo info{d.name, d.sends, d.receives, i == 0 && d.sends > 0, i == 0 && d.receives > 0,
                           {rate}};
      info.serverBufferFrames = period;
      mInfos.push_back(std::move(info));
    }
    mListed = true;
  }

  // JACK drops a client's connections when its stream stops: they are read while it runs.
  // Under JACK the running stream's connections are kept for the next start, and removed before
  // its client is deactivated (see JackGraph.h).
  void KeepConnections() {
    if (mJack && mJack->Running() && !mStreamName.empty()) {
      mKeptConnections = JackConnectionsOfClient(mStreamName);
      UnlinkBeforeClosing(*mKeptConnections);
    }
  }

  // Under JACK the stream is the program's own (platform/jack/JackAudioStream.h says why).
  bool OpenJackStream(const AudioStreamRequest& request, AudioCallback callback, void* user,
                      unsigned& grantedFrames, std::string& error) {
    if (mJack && !mJack->Gone()) {
      error = "RtAudioDevices: a stream is already open";
      return false;
    }
    mJack.reset();
    if (!mListed) Refresh();
    std::optional<JackAudioSide> sides[2];  // output, input
    const std::optional<AudioStreamSide>* asked[2] = {&request.output, &request.input};
    for (int i = 0; i < 2; ++i) {
      if (!*asked[i]) continue;
      const AudioStreamSide& side = **asked[i];
      if (side.deviceId >= mInfos.size() || !mInfos[side.deviceId]) {
        error = "RtAudioDevices: no device " + std::to_string(side.deviceId);
        return false;
      }
      sides[i] = JackAudioSide{mInfos[side.deviceId]->name, side.channels, side.firstChannel};
    }
    mStreamName = request.streamName.empty() ? std::string("Morva-7") : request.streamName;
    mJack =
        JackAudioStream::Open(mStreamName, sides[0] ? &*sides[0] : nullptr, sides[1] ? &*sides[1] : nullptr,
                              request.sampleRate, callback, request.midiInput, user, error);
    if (!mJack) return false;
    grantedFrames = mJack->Frames();
    return true;
  }

  static int Trampoline(void* output, void* input, unsigned frames, double streamTime,
                        RtAudioStreamStatus status, void* self) {
    auto* me = static_cast<RtAudioDevices*>(self);
    return me->mCallback(static_cast<double*>(output), static_cast<double*>(input), frames, streamTime,
                         status, me->mUser);
  }

  RtAudio::Api mApi;
  RtAudio mAudio;
  AudioCallback mCallback = nullptr;
  void* mUser = nullptr;
  std::vector<std::optional<AudioDeviceInfo>> mInfos;  // the last listing, by device id
  bool mListed = false;
  std::string mStreamName;
  std::optional<std::vector<JackConnection>> mKeptConnections;  // JACK: the last stream's, for the next
  std::unique_ptr<JackAudioStream> mJack;                       // JACK's stream
};

}  // namespace

bool PulseServerAvailable() {
  if (const char* server = std::getenv("PULSE_SERVER"); server && *server) return true;
  std::error_code ec;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    if (std::filesystem::exists(std::filesystem::path(runtime) / "pulse" / "native", ec)) return true;
  }
  return std::filesystem::exists("/run/user/" + std::to_string(getuid()) + "/pulse/native", ec);
}

namespace {

// The ALSA library's own error print (a card it cannot find, a device it cannot open).
void AlsaMessageToLog(const char* file, int line, const char* function, int err, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  Logger::Instance().Log("ALSA: %s:%d (%s) %s%s%s", file ? file : "", line, function ? function : "", text,
                         err ? ": " : "", err ? snd_strerror(err) : "");
}

}  // namespace

void SendAudioLibraryMessagesToLog() {
  static const bool sent = [] {
    SendJackMessagesToLog();
    snd_lib_error_set_handler(&AlsaMessageToLog);
    return true;
  }();
  (void)sent;
}

std::unique_ptr<AudioDevices> MakeRtAudioDevices(int driver) {
  SendAudioLibraryMessagesToLog();
  const RtAudio::Api api = ApiForDriver(driver);
  if (api == RtAudio::UNSPECIFIED) return nullptr;
  try {
    return std::make_unique<RtAudioDevices>(api);
  } catch (const std::exception& e) {
    OnRtAudioError(RtAudioError::WARNING, e.what());
    return nullptr;
  }
}

std::string RtAudioDriverName(int driver) { return ApiName(ApiForDriver(driver)); }

}  // namespace mv7::platform
