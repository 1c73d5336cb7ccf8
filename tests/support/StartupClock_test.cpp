// The start-up clock: a process's age from /proc texts (command names with spaces and
// parentheses, texts that are cut or not numbers), and the live clock counting from the start.
#include "support/StartupClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <thread>

namespace {

// A /proc/<pid>/stat line with `name` as its command and `start` as field 22.
std::string Stat(const std::string& name, const std::string& start) {
  std::string text = "4242 (" + name + ") S";
  for (int field = 4; field < 22; ++field) text += " " + std::to_string(field);
  return text + " " + start + " 1234 567 18446744073709551615 1 2";
}

TEST(StartupClock, AgeIsTheUptimeLessTheStartInTicks) {
  struct Case {
    std::string stat;
    std::string uptime;
    std::optional<double> age;
  };
  const Case cases[] = {
      {Stat("Morva-7", "1000"), "12.50 40.00", 2500.0},
      {Stat("a) b (c", "1000"), "12.50 40.00", 2500.0},  // fields counted from the last ')'
      {Stat("x", "1250"), "12.50", 0.0},
      {Stat("x", "1251"), "12.50", std::nullopt},  // started after the uptime: not a clock to trust
      {Stat("x", "abc"), "12.50", std::nullopt},
      {Stat("x", "1000"), "", std::nullopt},
      {Stat("x", "1000"), "nan", std::nullopt},
      {"4242 (x) S 4 5 6", "12.50", std::nullopt},  // cut short
      {"no parenthesis at all", "12.50", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto age = mv7::ProcessAgeMs(c.stat, c.uptime, 100);
    ASSERT_EQ(age.has_value(), c.age.has_value()) << c.stat << " | " << c.uptime;
    if (age) {
      EXPECT_NEAR(*age, *c.age, 1e-6) << c.stat;
    }
  }
  EXPECT_FALSE(mv7::ProcessAgeMs(Stat("x", "1000"), "12.50", 0));
}

TEST(StartupClock, ArbitraryTextsGiveNothingOrAnAgeNeverAFault) {
  std::mt19937 random(43);
  const std::string pieces[] = {"(", ")", " ", "1", "99999999999999999999999", "-", ".", "e9", "x", "\n"};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int i = 0; i < 20000 && std::chrono::steady_clock::now() < deadline; ++i) {
    std::string stat = i % 2 ? Stat("x", "") : "";
    std::string uptime;
    for (int k = int(random() % 40); k > 0; --k) stat += pieces[random() % std::size(pieces)];
    for (int k = int(random() % 6); k > 0; --k) uptime += pieces[random() % std::size(pieces)];
    const auto age = mv7::ProcessAgeMs(stat, uptime, long(random() % 3) * 100);
    if (age) {
      ASSERT_GE(*age, 0.0) << stat << " | " << uptime;
    }
  }
}

TEST(StartupClock, ThisProcessIsOlderThanZeroAndItsClockRuns) {
  const double first = mv7::MsSinceProcessStart();
  EXPECT_GT(first, 0.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_GE(mv7::MsSinceProcessStart() - first, 20.0);
  const double nowMs =
      std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The start on the wall clock is now less the age, within the clocks' jitter.
  EXPECT_NEAR(mv7::ProcessStartEpochMs(), nowMs - mv7::MsSinceProcessStart(), 50.0);
}

}  // namespace
