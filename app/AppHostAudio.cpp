// IPlugAPPHost's audio device operations: the audio object of the chosen driver, its device
// lists and names.
#include <optional>

#include "app/AppHost.h"
#include "support/Logger.h"

namespace mv7::app {

void IPlugAPPHost::CreateAudioApi() {
  StopAudioStream();
  mWaitingForServer = false;  // a new back-end: the watch waits only for what it failed on
  mAudio.reset();
  if (NoIO()) return;
  if (mServices.makeAudio) mAudio = mServices.makeAudio(mSettings.mAudioDriverType);
  if (mAudio) {
    mAudio->SetErrorHandler(&errorCallback);
    Logger::Instance().Log("CreateAudioApi: driver %d -> %s", mSettings.mAudioDriverType,
                           mAudio->ApiName().c_str());
  } else {
    Logger::Instance().Log("CreateAudioApi: no audio back-end for driver %d", mSettings.mAudioDriverType);
  }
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

std::string IPlugAPPHost::AudioDeviceName(unsigned id) {
  if (!mAudio) return {};
  const std::optional<platform::AudioDeviceInfo> info = mAudio->DeviceInfo(id);
  if (!info) return {};
  const std::size_t colon = info->name.find(':');
  return colon == std::string::npos ? info->name : info->name.substr(colon + 1);
}

std::optional<unsigned> IPlugAPPHost::FindAudioDevice(const std::string& name) {
  if (!mAudio) return std::nullopt;
  for (unsigned id : mAudio->DeviceIds()) {
    if (AudioDeviceName(id) == name) return id;
  }
  return std::nullopt;
}

}  // namespace mv7::app
