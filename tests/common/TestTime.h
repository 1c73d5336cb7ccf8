// The time a test has. CTest ends a test process at its limit (the TIMEOUT mv7_add_tests gives
// it, passed to the process as MV7_TEST_TIMEOUT); the shared test main's watchdog prints where
// the test is and fails it a little before that (common/Watchdog.h). Every wait of tests/common
// takes its time from what is left before the watchdog, less a reserve to close down in, so a slow
// step ends in its own failure, which says what it waited for, and a test's waits add up to less
// than its limit however slow the machine is. Without a limit (a binary run by hand) a wait takes
// the time it asks for. A wait for other runs on the machine (the JACK test servers' lock) is not
// the test's own: its suites get that much more from CTest (the second figure of
// MV7_TEST_TIMEOUT), and the time waited moves the watchdog on. Header-only: tools such as
// bench/editor use the helpers too.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

namespace mv7::test {

using TestClock = std::chrono::steady_clock;

namespace time_detail {
// The watchdog's time since the clock's epoch; 0 when there is no limit.
inline std::atomic<TestClock::rep>& WatchdogAt() {
  static std::atomic<TestClock::rep> at{0};
  return at;
}
// What is left of the time a test may wait for other runs on the machine.
inline std::atomic<TestClock::rep>& MachineWaitLeft() {
  static std::atomic<TestClock::rep> left{0};
  return left;
}
}  // namespace time_detail

// Kept from every wait for closing down after a failed step (stopping programs and servers).
inline constexpr std::chrono::seconds kCloseDownReserve{10};

// Set by the test main from the test's limit.
inline void SetWatchdogTime(TestClock::time_point at) {
  time_detail::WatchdogAt().store(at.time_since_epoch().count());
}

inline std::optional<TestClock::time_point> WatchdogTime() {
  const TestClock::rep at = time_detail::WatchdogAt().load();
  if (at == 0) return std::nullopt;
  return TestClock::time_point(TestClock::duration(at));
}

// Time left before the watchdog, less `reserve`; nullopt without a limit.
inline std::optional<std::chrono::milliseconds> TimeLeft(
    std::chrono::milliseconds reserve = kCloseDownReserve) {
  const auto at = WatchdogTime();
  if (!at) return std::nullopt;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*at - TestClock::now()) - reserve;
  return std::max(left, std::chrono::milliseconds(0));
}

// Set by the test main: how long this test may wait for other runs on the machine, beside its
// own time.
inline void SetMachineWait(std::chrono::milliseconds allowance) {
  time_detail::MachineWaitLeft().store(std::chrono::duration_cast<TestClock::duration>(allowance).count());
}

// How long a wait for other runs on the machine may take: what is left of the allowance, or
// without one `wanted` within the test's time.
inline std::chrono::milliseconds MachineWait(std::chrono::milliseconds wanted) {
  const TestClock::duration left(time_detail::MachineWaitLeft().load());
  if (left > TestClock::duration::zero()) return std::chrono::duration_cast<std::chrono::milliseconds>(left);
  const auto at = WatchdogTime();
  if (!at) return wanted;
  return std::min(wanted,
                  std::max(std::chrono::duration_cast<std::chrono::milliseconds>(*at - TestClock::now()) -
                               kCloseDownReserve,
                           std::chrono::milliseconds(0)));
}

// After a wait for other runs on the machine: the watchdog (and every later wait) moves on by
// the time it took, out of the allowance.
inline void MachineWaited(TestClock::duration waited) {
  auto& left = time_detail::MachineWaitLeft();
  const TestClock::duration taken = std::min(waited, TestClock::duration(left.load()));
  if (taken <= TestClock::duration::zero()) return;
  left.fetch_sub(taken.count());
  time_detail::WatchdogAt().fetch_add(taken.count());
}

// `wanted`, or what is left of the test's time when that is less.
inline std::chrono::milliseconds Within(std::chrono::milliseconds wanted) {
  const auto left = TimeLeft();
  return left ? std::min(wanted, *left) : wanted;
}
inline int WithinMs(int wantedMs) {
  return static_cast<int>(Within(std::chrono::milliseconds(wantedMs)).count());
}

// Asks `ready` every `poll` until it holds or `timeout` (within the test's time) has passed;
// whether it held.
inline bool WaitUntil(const std::function<bool()>& ready, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
  const auto deadline = TestClock::now() + Within(timeout);
  for (;;) {
    if (ready()) return true;
    if (TestClock::now() >= deadline) return false;
    std::this_thread::sleep_for(poll);
  }
}

}  // namespace mv7::test
