// The program's start as the log tells it: milliseconds since the process was made (its exec),
// so the time before main (loading libraries, static constructors) counts too. The process's age
// is read from /proc once, at the first call, and the steady clock counts from there; where /proc
// cannot be read the first call counts as the start. Start-up steps are logged as
// "Startup: <step> at <ms> ms". Any thread. Tests: tests/support/StartupClock_test.cpp.
#pragma once

#include <optional>
#include <string_view>

namespace mv7 {

// Milliseconds since the process started.
double MsSinceProcessStart();

// The wall-clock time of the process's start in milliseconds since the epoch: the clock a page's
// own timestamps (performance.timeOrigin + now) count on.
double ProcessStartEpochMs();

// Logs "Startup: <step> at <ms> ms", now or at `ms` (since the process started).
void LogStartupStep(const char* step);
void LogStartupStep(const char* step, double ms);

// A process's age in milliseconds from the text of its /proc/<pid>/stat (its start in clock ticks
// after boot, the 22nd field) and of /proc/uptime (seconds since boot); nothing when either does
// not parse or the start lies after the uptime.
std::optional<double> ProcessAgeMs(std::string_view statText, std::string_view uptimeText,
                                   long ticksPerSecond);

}  // namespace mv7
