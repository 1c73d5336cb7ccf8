// StandaloneSettings: the standalone programs' audio and MIDI device choices, as kept in
// settings.ini ($XDG_CONFIG_HOME/Morva-7/, or Morva-7-FX/ for the effect program).
//
// The record mirrors the file's thirteen keys, and a fourteenth written only once the user picked
// the driver. The host keeps three of them: what the file holds
// and the Preferences dialog edits, the state when the dialog opened (restored by Cancel), and the
// state the audio stream last started with. The channel fields and the MIDI channels are stored
// and shown only: the stream always uses the device's first channels and MIDI is not filtered.
//
// The file is read and written with the private-profile rules (StandaloneSettingsIni.h): names compare
// without case, values are trimmed and lose one pair of surrounding quotes, writing a key rewrites
// it in place and a new section is appended. Values are read whole, so a long device name or a
// long list of MIDI inputs survives a load and save. Numbers never depend on the process locale.
//
// Threads: the owner's (the UI thread). Tests: tests/app/StandaloneSettings_test.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace mv7::app {

struct StandaloneSettings {
  std::string mAudioInDev = "Default Device";   // [audio] indev: displayed device name
  std::string mAudioOutDev = "Default Device";  // [audio] outdev
  std::string mMidiInDev =
      "off";  // [midi] indev: "off", "all inputs (merged)", a port, or ports joined by TAB
  std::string mMidiOutDev = "off";  // [midi] outdev: "off" or one port name
  int32_t mAudioDriverType = 0;     // [audio] driver: the audio back-end (AudioDriverType)
  int32_t mAudioSR = 44100;         // [audio] sr: requested sample rate in Hz
  int32_t mBufferSize = 512;        // [audio] buffer: requested buffer size in frames
  int32_t mMidiInChan = 0;          // [midi] inchan: 0 "all", 1-16
  int32_t mMidiOutChan = 0;         // [midi] outchan: 0 "all", 1-16
  int32_t mAudioInChanL = 1;        // [audio] in1: 1-based device channel of the left input
  int32_t mAudioInChanR = 2;        // [audio] in2
  int32_t mAudioOutChanL = 1;       // [audio] out1
  int32_t mAudioOutChanR = 2;       // [audio] out2
  // [audio] userdriver=1: the user picked the driver in Preferences. Until then the driver is the
  // program's own pick, made again at each start (JACK when a server answers), and the key is not
  // written. Not an audio setting of the stream: the comparisons leave it out.
  bool mDriverChosen = false;

  void CopyFrom(const StandaloneSettings& other);
  // All thirteen fields equal (texts byte for byte).
  bool Equals(const StandaloneSettings& other) const;
  // Driver, audio devices, sample rate, buffer and the four audio channels equal.
  bool SameAudio(const StandaloneSettings& other) const;
  // MIDI input, MIDI output and both MIDI channels equal.
  bool SameMidi(const StandaloneSettings& other) const;
};

// The [audio] sr and buffer values a file may hold; others read as missing (with a log line).
inline constexpr int32_t kMinSampleRateHz = 8000;
inline constexpr int32_t kMaxSampleRateHz = 384000;
inline constexpr int32_t kMinBufferFrames = 16;
inline constexpr int32_t kMaxBufferFrames = 8192;

// Product folders under the per-user configuration folder.
inline constexpr std::string_view kInstrumentProductFolder = "Morva-7";
inline constexpr std::string_view kEffectProductFolder = "Morva-7-FX";

// The per-user configuration folder, by the settings folder's rule (support/Folders.h):
// $XDG_CONFIG_HOME when absolute, else $HOME/.config, else the working directory. Nothing is
// created.
std::filesystem::path ConfigHomeFolder();

// ConfigHomeFolder()/productFolder/settings.ini. Nothing is created.
std::filesystem::path SettingsIniPath(std::string_view productFolder);

// Start-up load: creates the folder when it is missing (then nothing is read and `settings` keeps
// what it holds, the constructor defaults for a fresh record); otherwise reads every key of an
// existing file with its reader default; then always writes all thirteen keys back so the file is
// complete. Always returns true, as the start-up expects: a folder or file that cannot be written
// only costs the write (logged under "SettingsIni:"), and an existing file that cannot be read is
// left alone rather than overwritten with defaults.
bool LoadSettingsIni(const std::filesystem::path& iniPath, StandaloneSettings& settings);

// Writes all thirteen keys of `settings` to `iniPath`, keeping every other line of the file.
// driver, in1, in2, out1, out2, inchan and outchan as unsigned 32-bit numbers ("%u"), buffer and
// sr as signed ones ("%i"). Returns false (and logs) when the file could not be written.
bool SaveSettingsIni(const std::filesystem::path& iniPath, const StandaloneSettings& settings);

}  // namespace mv7::app
