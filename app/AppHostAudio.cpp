// IPlugAPPHost's audio device operations: the audio object of the chosen driver, its device
// lists and names.
#include <optional>
#include <utility>

#include "app/AppHost.h"
#include "support/Logger.h"

namespace mv7::app {

void IPlugAPPHost::CreateAudioApi() {
  StopAudioStream();
  mWaitingForServer = false;  // a new back-end: the watch waits only for what it failed on
  const int driver = mSettings.mAudioDriverType;
  // The object of the other driver is kept aside, not deleted: its stream's connections (JACK)
  // come back when the user returns to it, and the dialog lists its devices without a new one.
  std::unique_ptr<platform::AudioDevices> previous = std::move(mAudio);
  const int previousDriver = std::exchange(mAudioDriver, driver);
  if (mAsideAudio && mAsideDriver == driver) {
    mAudio = std::move(mAsideAudio);
    mAsideDriver = -1;
  }
  if (previous && previousDriver != driver) {
    mAsideAudio = std::move(previous);
    mAsideDriver = previousDriver;
  }
  previous.reset();
  if (NoIO()) {
    mAudio.reset();
    mAsideAudio.reset();
    return;
  }
  if (!mAudio && mServices.makeAudio) mAudio = mServices.makeAudio(driver);
  if (mAudio) {
    mAudio->SetErrorHandler(&errorCallback);
    Logger::Instance().Log("CreateAudioApi: driver %d -> %s", driver, mAudio->ApiName().c_str());
  } else {
    Logger::Instance().Log("CreateAudioApi: no audio back-end for driver %d", driver);
  }
}

platform::AudioDevices* IPlugAPPHost::AudioApiFor(int driver) {
  if (NoIO()) return nullptr;
  if (driver == mAudioDriver) return mAudio.get();
  if (mAsideDriver != driver) {
    mAsideAudio = mServices.makeAudio ? mServices.makeAudio(driver) : nullptr;
    mAsideDriver = driver;
  }
  return mAsideAudio.get();
}

void IPlugAPPHost::ListAudioDevices() {
  mInputDeviceIds.clear();
  mOutputDeviceIds.clear();
  mDefaultInput.reset();
  mDefaultOutput.reset();
  if (!mAudio) return;
  for (unsigned id : mAudio->DeviceIds()) {
    const std::optional<platform::AudioDeviceInfo> info = mAudio->DeviceInfo(id);
    if (!info) continue;
    if (info->inputChannels > 0) mInputDeviceIds.push_back(id);
    if (info->outputChannels > 0) mOutputDeviceIds.push_back(id);
    if (info->isDefaultInput) mDefaultInput = id;
    if (info->isDefaultOutput) mDefaultOutput = id;
  }
}

std::string DisplayedDeviceName(const std::string& name) {
  const std::size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string IPlugAPPHost::AudioDeviceName(unsigned id) {
  if (!mAudio) return {};
  const std::optional<platform::AudioDeviceInfo> info = mAudio->DeviceInfo(id);
  return info ? DisplayedDeviceName(info->name) : std::string();
}

std::optional<unsigned> IPlugAPPHost::FindAudioDevice(const std::string& name) {
  if (!mAudio) return std::nullopt;
  for (unsigned id : mAudio->DeviceIds()) {
    if (AudioDeviceName(id) == name) return id;
  }
  return std::nullopt;
}

}  // namespace mv7::app
