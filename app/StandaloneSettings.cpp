#include "app/StandaloneSettings.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "app/StandaloneSettingsIni.h"
#include "support/FileIo.h"
#include "support/Folders.h"
#include "support/Logger.h"

namespace mv7::app {

void StandaloneSettings::CopyFrom(const StandaloneSettings& other) { *this = other; }

bool StandaloneSettings::Equals(const StandaloneSettings& other) const {
  return SameAudio(other) && SameMidi(other);
}

bool StandaloneSettings::SameAudio(const StandaloneSettings& o) const {
  return mAudioDriverType == o.mAudioDriverType && mAudioInDev == o.mAudioInDev &&
         mAudioOutDev == o.mAudioOutDev && mAudioSR == o.mAudioSR && mBufferSize == o.mBufferSize &&
         mAudioInChanL == o.mAudioInChanL && mAudioInChanR == o.mAudioInChanR &&
         mAudioOutChanL == o.mAudioOutChanL && mAudioOutChanR == o.mAudioOutChanR;
}

bool StandaloneSettings::SameMidi(const StandaloneSettings& o) const {
  return mMidiInDev == o.mMidiInDev && mMidiOutDev == o.mMidiOutDev && mMidiInChan == o.mMidiInChan &&
         mMidiOutChan == o.mMidiOutChan;
}

std::filesystem::path ConfigHomeFolder() {
  if (auto config = XdgConfigHome()) return *config;
  std::error_code ec;
  const std::filesystem::path cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : cwd;
}

std::filesystem::path SettingsIniPath(std::string_view productFolder) {
  return ConfigHomeFolder() / PathFromUtf8(std::string(productFolder)) / "settings.ini";
}

namespace {

// "%u" of the classic writer: a negative number is written as its unsigned 32-bit value.
std::string FormatUnsigned(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%" PRIu32, uint32_t(v));
  return buf;
}

std::string FormatSigned(int32_t v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%" PRId32, v);
  return buf;
}

// An [audio] number outside what the program can run with reads as missing: the rate and the
// buffer size size memory and filters before any device is asked.
int32_t IntInRange(const PrivateProfile& ini, const char* key, int32_t lo, int32_t hi, int32_t fallback) {
  const int32_t value = ini.GetInt("audio", key, fallback);
  if (value >= lo && value <= hi) return value;
  Logger::Instance().Log("SettingsIni: [audio] %s=%d is outside %d..%d, read as missing (%d)", key,
                         static_cast<int>(value), static_cast<int>(lo), static_cast<int>(hi),
                         static_cast<int>(fallback));
  return fallback;
}

void ReadKeys(const PrivateProfile& ini, StandaloneSettings& s) {
  s.mAudioDriverType = ini.GetInt("audio", "driver", 0);
  s.mAudioInDev = ini.GetString("audio", "indev").value_or("Built-in Input");
  s.mAudioOutDev = ini.GetString("audio", "outdev").value_or("Built-in Output");
  s.mAudioInChanL = ini.GetInt("audio", "in1", 1);
  s.mAudioInChanR = ini.GetInt("audio", "in2", 2);
  s.mAudioOutChanL = ini.GetInt("audio", "out1", 1);
  s.mAudioOutChanR = ini.GetInt("audio", "out2", 2);
  s.mBufferSize = IntInRange(ini, "buffer", kMinBufferFrames, kMaxBufferFrames, 512);
  s.mAudioSR = IntInRange(ini, "sr", kMinSampleRateHz, kMaxSampleRateHz, 44100);
  s.mMidiInDev = ini.GetString("midi", "indev").value_or("no input");
  s.mMidiOutDev = ini.GetString("midi", "outdev").value_or("no output");
  s.mMidiInChan = ini.GetInt("midi", "inchan", 0);
  s.mMidiOutChan = ini.GetInt("midi", "outchan", 0);
  s.mDriverChosen = ini.GetInt("audio", "userdriver", 0) == 1;
}

}  // namespace

bool SaveSettingsIni(const std::filesystem::path& iniPath, const StandaloneSettings& s) {
  // Keep whatever else the file holds (comments, other sections): start from its text.
  PrivateProfile ini;
  std::error_code ec;
  if (std::filesystem::exists(iniPath, ec)) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFileBytes(iniPath, bytes, error)) {
      Logger::Instance().Log("SettingsIni: not saved, the file could not be read: %s", error.c_str());
      return false;
    }
    ini = PrivateProfile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  }

  ini.SetString("audio", "driver", FormatUnsigned(s.mAudioDriverType));
  ini.SetString("audio", "indev", s.mAudioInDev);
  ini.SetString("audio", "outdev", s.mAudioOutDev);
  ini.SetString("audio", "in1", FormatUnsigned(s.mAudioInChanL));
  ini.SetString("audio", "in2", FormatUnsigned(s.mAudioInChanR));
  ini.SetString("audio", "out1", FormatUnsigned(s.mAudioOutChanL));
  ini.SetString("audio", "out2", FormatUnsigned(s.mAudioOutChanR));
  ini.SetString("audio", "buffer", FormatSigned(s.mBufferSize));
  ini.SetString("audio", "sr", FormatSigned(s.mAudioSR));
  ini.SetString("midi", "indev", s.mMidiInDev);
  ini.SetString("midi", "outdev", s.mMidiOutDev);
  ini.SetString("midi", "inchan", FormatUnsigned(s.mMidiInChan));
  ini.SetString("midi", "outchan", FormatUnsigned(s.mMidiOutChan));
  // Only the user's pick is written: a driver the program picked is picked again at the next start.
  if (s.mDriverChosen) ini.SetString("audio", "userdriver", "1");

  const std::string text = ini.Text();
  std::string error;
  if (!WriteFileBytes(iniPath, reinterpret_cast<const uint8_t*>(text.data()), text.size(), error)) {
    Logger::Instance().Log("SettingsIni: %s", error.c_str());
    return false;
  }
  return true;
}

bool LoadSettingsIni(const std::filesystem::path& iniPath, StandaloneSettings& settings) {
  const std::filesystem::path folder = iniPath.parent_path();
  std::error_code ec;
  if (!std::filesystem::is_directory(folder, ec)) {
    // First run: nothing to read; the record keeps its defaults and the file is written below.
    std::filesystem::create_directories(folder, ec);
    if (ec) {
      Logger::Instance().Log("SettingsIni: could not create the folder %s: %s", PathToUtf8(folder).c_str(),
                             ec.message().c_str());
      return true;
    }
  } else if (std::filesystem::exists(iniPath, ec)) {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!ReadFileBytes(iniPath, bytes, error)) {
      // Rewriting it now would replace the user's choices with defaults.
      Logger::Instance().Log("SettingsIni: %s (defaults used, the file left as it is)", error.c_str());
      return true;
    }
    ReadKeys(PrivateProfile(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())),
             settings);
  }
  SaveSettingsIni(iniPath, settings);
  return true;
}

}  // namespace mv7::app
