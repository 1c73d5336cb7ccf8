// The log a program under test writes, read by tests that wait on what it says rather than on
// the clock. The program shares the test process's temporary folder, where its log lives
// ("morva7.log"; the plug-in modules write "morva7-vst3.log" and "morva7-fx-vst3.log"). Waits
// take their time from the test's (common/TestTime.h). Header-only; link mv7_support.
#pragma once

#include <chrono>
#include <cstddef>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <thread>

#include "common/TestTime.h"
#include "support/Logger.h"

namespace mv7::test {

// The text of the named logs (without ".log"), one after the other.
inline std::string LogText(std::initializer_list<const char*> names = {"morva7"}) {
  std::string text;
  for (const char* name : names) {
    std::ifstream in(Logger::TempFolder() + "/" + name + ".log", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    text += s.str();
  }
  return text;
}

// How often `text` occurs in `log`.
inline int CountIn(const std::string& log, const std::string& text) {
  int n = 0;
  for (auto pos = log.find(text); pos != std::string::npos; pos = log.find(text, pos + 1)) ++n;
  return n;
}

inline int CountInLog(const std::string& text) { return CountIn(LogText(), text); }

// Waits (on the log, not the clock) until it holds `text` at least `times` times.
inline bool WaitForLog(const std::string& text, int times = 1, int timeoutMs = 60000) {
  return WaitUntil([&] { return CountInLog(text) >= times; }, std::chrono::milliseconds(timeoutMs));
}

// Where in the log to look from: WaitForLog(text, LogFrom{LogText().size()}).
struct LogFrom {
  std::size_t at;
};

// Waits until the log, from `from` on, holds `text`.
inline bool WaitForLog(const std::string& text, LogFrom from, int timeoutMs = 60000) {
  return WaitUntil(
      [&] {
        const std::string log = LogText();
        return log.size() > from.at && log.find(text, from.at) != std::string::npos;
      },
      std::chrono::milliseconds(timeoutMs));
}

// An offset in the log goes in LogFrom{}: a bare one would be read as a count.
bool WaitForLog(const std::string& text, std::size_t from, int timeoutMs = 60000) = delete;

}  // namespace mv7::test
