// PluginConfig: the build's configuration record. The plug-in constructor fills it and hands it
// to the framework bases: the API base keeps the names, ids, version and editor size, the
// processor base the channel I/O, MIDI flags, plug-in type and latency.
#pragma once

#include <cstdint>
#include <string>

// A four-character code as an int32, first character in the most significant byte.
constexpr std::int32_t FourCharCode(const char (&code)[5]) {
  return static_cast<std::int32_t>((static_cast<std::uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
                                   (static_cast<std::uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
                                   static_cast<std::uint32_t>(static_cast<unsigned char>(code[3])));
}

struct PluginConfig {
  int nParams = 0;
  int nPresets = 1;
  std::string channelIo = "0-2";  // grammar in plugin/framework/ChannelIo.h
  std::string pluginName;
  std::string productName;
  std::string makerName;
  std::int32_t version = 0;   // major << 16 | minor << 8 | patch
  std::int32_t uniqueId = 0;  // FourCharCode
  std::int32_t makerId = 0;   // FourCharCode
  int latency = 0;            // samples
  bool midiIn = false;
  bool midiOut = false;
  int pluginType = 0;  // 0 effect, 1 instrument
  bool hasEditor = false;
  int editorWidth = 0, editorHeight = 0;  // logical pixels
  int minWidth = 10, maxWidth = 100000;
  int minHeight = 10, maxHeight = 100000;
  bool hostMayResize = false;
};
