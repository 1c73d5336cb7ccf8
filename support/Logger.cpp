#include "support/Logger.h"

#include "support/FdWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <sys/time.h>
#include <unistd.h>

namespace {

std::atomic<Logger::Sink> gSink{nullptr};

}  // namespace

Logger& Logger::Instance() {
  static Logger instance;
  return instance;
}

void Logger::SetSink(Sink sink) { gSink.store(sink, std::memory_order_release); }

Logger::~Logger() {
  std::lock_guard<std::mutex> lock(mLock);
  if (mFile) std::fclose(mFile);
  mFile = nullptr;
}

std::string Logger::TempFolder() {
  for (const char* name : {"TMPDIR", "TEMP", "TMP"}) {
    const char* v = std::getenv(name);
    if (v && *v) return v;
  }
  return "/tmp";
}

std::string Logger::Path() const {
  std::lock_guard<std::mutex> lock(mLock);
  return mPath;
}

void Logger::Open() {
  const std::string folder = TempFolder();
  mPath = folder + "/morva7.log";
  const std::string previous = folder + "/morva7-prev.log";
  std::remove(previous.c_str());
  std::rename(mPath.c_str(), previous.c_str());
  mFile = std::fopen(mPath.c_str(), "w");
  if (!mFile) return;
  char stamp[64];
  FormatLogTimestamp(stamp, sizeof stamp);
  std::fprintf(mFile, "[%s] ===== Morva-7 logger opened (%s) =====\n", stamp, mPath.c_str());
  std::fflush(mFile);
}

void Logger::Log(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);

  if (Sink sink = gSink.load(std::memory_order_acquire)) {
    sink(message);
    return;
  }
  std::lock_guard<std::mutex> lock(mLock);
  if (!mFile) {
    Open();
    if (!mFile) return;
  }
  char stamp[64];
  FormatLogTimestamp(stamp, sizeof stamp);
  std::fprintf(mFile, "[%s] %s\n", stamp, message);
  std::fflush(mFile);
}

bool Logger::TryLog(const char* line) noexcept {
  if (!mLock.try_lock()) return false;
  bool written = false;
  if (mFile) {
    // Log flushes after every line, so the stream holds nothing that this write could overtake.
    const int fd = ::fileno(mFile);
    written = WriteAllToFd(fd, line, std::strlen(line)) && WriteAllToFd(fd, "\n", 1);
  }
  mLock.unlock();
  return written;
}

void FormatLogTimestamp(char* buf, std::size_t size) {
  struct timeval tv {};
  ::gettimeofday(&tv, nullptr);
  const long long ticks = (long long)tv.tv_sec * 10000000LL + (long long)tv.tv_usec * 10LL;
  const time_t seconds = time_t(ticks / 10000000LL);
  struct tm local {};
  ::localtime_r(&seconds, &local);
  const long long millis = ticks / 10000LL - (long long)seconds * 1000LL;
  std::snprintf(buf, size, "%02d:%02d:%02d.%03lld", local.tm_hour, local.tm_min, local.tm_sec, millis);
}
