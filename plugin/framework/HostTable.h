// The host table: which plug-in host a host name stands for. The name is lowered (its first 255
// characters) and tested for known substrings in a fixed order; the first match wins, so the
// order settles overlaps ("wavelab elements" before "wavelab", "standalone" near the end).
// Tests: tests/plugin/framework/HostTable_test.cpp.
#pragma once

#include <string_view>

namespace iplug {

inline constexpr int kHostUninit = -1;  // not identified yet
inline constexpr int kHostUnknown = 0;  // identified as none of the table
inline constexpr int kHostStandalone = 24;

// The host id of `name`; kHostUnknown when nothing matches (an empty name included).
int LookUpHostId(std::string_view name);

}  // namespace iplug
