#include "support/StartupClock.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>

#include "support/Logger.h"

namespace mv7 {

namespace {

struct Anchor {
  std::chrono::steady_clock::time_point steady;
  double ageMs = 0.0;  // the process's age at `steady`
  double startEpochMs = 0.0;
};

// /proc files report no size: read as a stream; each of these holds one line.
std::string ReadSmallFile(const char* path) {
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  return text;
}

const Anchor& TheAnchor() {
  static const Anchor anchor = [] {
    Anchor a;
    const auto wall = std::chrono::system_clock::now();
    a.steady = std::chrono::steady_clock::now();
    a.ageMs =
        ProcessAgeMs(ReadSmallFile("/proc/self/stat"), ReadSmallFile("/proc/uptime"), sysconf(_SC_CLK_TCK))
            .value_or(0.0);
    const double wallMs = std::chrono::duration<double, std::milli>(wall.time_since_epoch()).count();
    a.startEpochMs = wallMs - a.ageMs;
    return a;
  }();
  return anchor;
}

// The number that starts `text` (after spaces), or nothing.
template <typename T>
std::optional<T> LeadingNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  T value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<double> ProcessAgeMs(std::string_view statText, std::string_view uptimeText,
                                   long ticksPerSecond) {
  if (ticksPerSecond <= 0) return std::nullopt;
  // The command name (field 2) is in parentheses and may hold spaces and parentheses itself:
  // the fields are counted from the last ')'. The start is field 22, the 20th after it.
  const std::size_t close = statText.rfind(')');
  if (close == std::string_view::npos) return std::nullopt;
  std::string_view rest = statText.substr(close + 1);
  for (int field = 3; field < 22; ++field) {
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    const std::size_t space = rest.find(' ');
    if (rest.empty() || space == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(space);
  }
  const auto startTicks = LeadingNumber<unsigned long long>(rest);
  const auto uptimeSeconds = LeadingNumber<double>(uptimeText);
  if (!startTicks || !uptimeSeconds || !std::isfinite(*uptimeSeconds)) return std::nullopt;
  const double age = *uptimeSeconds * 1000.0 - double(*startTicks) * 1000.0 / double(ticksPerSecond);
  if (age < 0.0) return std::nullopt;
  return age;
}

double MsSinceProcessStart() {
  const Anchor& a = TheAnchor();
  return a.ageMs +
         std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - a.steady).count();
}

double ProcessStartEpochMs() { return TheAnchor().startEpochMs; }

void LogStartupStep(const char* step) { LogStartupStep(step, MsSinceProcessStart()); }

void LogStartupStep(const char* step, double ms) {
  Logger::Instance().Log("Startup: %s at %.0f ms", step, ms);
}

}  // namespace mv7
