#include "app/MainHost.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "support/StartupClock.h"

namespace mv7::app {

MainHost::MainHost(IPlugAPPHost& host, std::vector<AudioDriverChoice> drivers)
    : mHost(host), mDrivers(std::move(drivers)) {}

MainHost::~MainHost() {
  mHost.SetAudioListener({});
  mHost.SaveProgramState();
  // The singleton is cleared first, then the host goes (stream, MIDI ports, plug-in).
  std::unique_ptr<IPlugAPPHost> host = IPlugAPPHost::TakeInstance();
  host.reset();
}

platform::LogicalSize MainHost::EditorSize() const {
  const auto& p = mHost.Plugin();
  return {p.EditorWidth(), p.EditorHeight()};
}

platform::LogicalSize MainHost::EditorMinSize() const {
  const auto& p = mHost.Plugin();
  return {p.MinWidth(), p.MinHeight()};
}

platform::LogicalSize MainHost::EditorMaxSize() const {
  const auto& p = mHost.Plugin();
  return {p.MaxWidth(), p.MaxHeight()};
}

void MainHost::OpenEditor(platform::AppWindow& window) {
  mHost.SetMainWindow(&window);
  mHost.OpenEditor(window.EditorParent());
}

namespace {

// True once a frame after the page's first complete view has been presented. The editor page
// (it has a "root" element) is complete when its instrument or effect view shows without the
// waiting caption; another page (MV7_EDITOR_PAGE) once it and its fonts have loaded. The frame
// after is asked for on the first call that finds the view complete; a later call answers with
// the page's own start steps (the wall-clock times src/boot/startMarks.ts keeps, and the probe's
// own: when it found the view complete and when the frame after was presented), or {}.
constexpr const char* kFirstFrameProbe = R"((() => {
  const w = window;
  if (w.__mv7FirstFrame === true) return w.__mv7Startup || {};
  const loaded = document.readyState === 'complete' && (!document.fonts || document.fonts.status === 'loaded');
  const root = document.getElementById('root');
  const view = !root || (document.querySelector('[data-view="synth"], [data-view="fx"]') !== null &&
                         document.querySelector('[data-testid="waiting-caption"]') === null);
  if (loaded && view && w.__mv7FirstFrame === undefined) {
    w.__mv7FirstFrame = false;
    const marks = (w.__mv7Startup = w.__mv7Startup || {});
    marks.complete = performance.timeOrigin + performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => {
      marks.frame = performance.timeOrigin + performance.now();
      w.__mv7FirstFrame = true;
    }));
  }
  return false;
})())";

}  // namespace

std::vector<PageStartStep> PageStartSteps(const std::string& json, double startEpochMs, double nowMs) {
  std::vector<PageStartStep> out;
  const nlohmann::json steps = nlohmann::json::parse(json, nullptr, false);
  if (!steps.is_object()) return out;
  constexpr std::pair<const char*, const char*> kNames[] = {
      {"module", "page module running"},  {"fonts", "page fonts loaded"},
      {"render", "page first rendered"},  {"state", "page has the initial state"},
      {"complete", "page view complete"}, {"frame", "page frame presented"}};
  for (const auto& [key, step] : kNames) {
    const auto it = steps.find(key);
    if (it == steps.end() || !it->is_number()) continue;
    const double ms = it->get<double>() - startEpochMs;
    if (ms >= 0.0 && ms <= nowMs) out.push_back({step, ms});
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.ms < b.ms; });
  return out;
}

void MainHost::StartDevices() {
  mHost.OpenDevices();
  LogStartupStep("host started");
  mHost.ReopenAudio();
  LogStartupStep("audio opened");
}

void MainHost::LogPageStartSteps(const std::string& json) {
  if (*mPageStartLogged) return;
  *mPageStartLogged = true;
  // A second of slack: the two processes read the wall clock apart.
  for (const PageStartStep& s : PageStartSteps(json, ProcessStartEpochMs(), MsSinceProcessStart() + 1000.0))
    LogStartupStep(s.name, s.ms);
}

void MainHost::WatchFirstFrame(std::function<void()> drawn) {
  mHost.App().SetFirstFrameListener([this, drawn = std::move(drawn)](std::string_view marks) {
    LogPageStartSteps(std::string(marks));
    if (drawn) drawn();
  });
}

void MainHost::AskFirstFrame(std::function<void(bool drawn)> answer) {
  std::weak_ptr<bool> logged = mPageStartLogged;  // the answer may come after this object went
  mHost.Plugin().RunScript(kFirstFrameProbe,
                           [this, logged, answer = std::move(answer)](const std::string& json) {
                             const bool drawn = !json.empty() && json.front() == '{';
                             if (drawn && logged.lock()) LogPageStartSteps(json);
                             answer(drawn);
                           });
}

void MainHost::CloseEditor() {
  mHost.CloseEditor();
  mHost.SetMainWindow(nullptr);
}

std::vector<AudioDeviceDetails> MainHost::Devices(bool inputs) const {
  std::vector<AudioDeviceDetails> devices;
  const int driver = mHost.Settings().mAudioDriverType;
  platform::AudioDevices* audio = mHost.AudioApiFor(driver);
  if (!audio) return devices;
  // The stream's own driver: the devices as the host listed them; another's: as its object lists them.
  std::vector<unsigned> ids;
  if (driver == mHost.AudioDriver()) {
    ids = inputs ? mHost.InputDeviceIds() : mHost.OutputDeviceIds();
  } else {
    for (unsigned id : audio->DeviceIds()) {
      const auto info = audio->DeviceInfo(id);
      if (info && (inputs ? info->inputChannels : info->outputChannels) > 0) ids.push_back(id);
    }
  }
  for (unsigned id : ids) {
    AudioDeviceDetails d;
    if (auto info = audio->DeviceInfo(id)) {
      d.name = DisplayedDeviceName(info->name);
      d.inputChannels = int(info->inputChannels);
      d.outputChannels = int(info->outputChannels);
      for (unsigned rate : info->sampleRates) d.sampleRates.push_back(int(rate));
      d.serverBufferFrames = int(info->serverBufferFrames);
    }
    devices.push_back(std::move(d));
  }
  return devices;
}

std::vector<AudioDeviceDetails> MainHost::InputDevices() const { return Devices(true); }

std::vector<AudioDeviceDetails> MainHost::OutputDevices() const { return Devices(false); }

bool MainHost::AudioStreamRunning() const {
  platform::AudioDevices* audio = mHost.AudioApi();
  return audio && audio->StreamState() == platform::AudioStreamState::kRunning;
}

std::vector<std::string> MainHost::SelectMidiInputs(const std::vector<std::string>& names) {
  std::vector<std::string> opened;
  mHost.Midi().SelectInputs(names, opened);
  return opened;
}

}  // namespace mv7::app
