// The module's one class as the host sees it before creating anything: its id, built from the
// maker code and the build's unique code, and its class and factory information.
// Tests: tests/vst3/Host_test.cpp (through the built bundle).
#pragma once

#include <cstdint>

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace mv7::vst3 {

inline constexpr std::uint32_t kClassUidWord1 = 0xF2AEE70D;
inline constexpr std::uint32_t kClassUidWord2 = 0x00DE4F4E;

// The class id from the words 0xF2AEE70D, 0x00DE4F4E, the maker code and the unique code (each
// code read with its first character in the most significant byte), laid out in bytes as the
// VST 3 interfaces lay out any id on this platform (FUID, INLINE_UID).
Steinberg::FUID PluginClassUid(std::int32_t makerId, std::int32_t uniqueId);

// The build's class: filled once per process (thread-safe), then only read.
const Steinberg::PClassInfo2& PluginClassInfo();

Steinberg::PFactoryInfo PluginFactoryInfo();

}  // namespace mv7::vst3
