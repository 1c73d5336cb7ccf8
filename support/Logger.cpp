#include "support/Logger.h"

#include "support/FdWrite.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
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

bool Logger::SetName(const std::string& name) {
  std::lock_guard<std::mutex> lock(mLock);
  if (mFile || name.empty() || name.find('/') != std::string::npos) return false;
  mName = name;
  return true;
}

void Logger::Open() {
  const std::string folder = TempFolder();
  mPath = folder + "/" + mName + ".log";
  const std::string previous = folder + "/" + mName + "-prev.log";
  int fd = -1;
  bool shared = false;
  // The file at the path is ours alone when its lock is free; retried when another writer
  // moved it aside between our open and our lock.
  for (int attempt = 0; attempt < 3 && fd < 0; ++attempt) {
    const int old = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (old < 0) return;
    if (::flock(old, LOCK_EX | LOCK_NB) != 0) {
      fd = old;  // another writer's: append to it, never move it
      shared = true;
      break;
    }
    struct stat opened = {};
    struct stat named = {};
    if (::fstat(old, &opened) != 0 || ::stat(mPath.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
        opened.st_dev != named.st_dev) {
      ::close(old);
      continue;
    }
    if (opened.st_size == 0) {  // nothing to keep (made just now by the open above)
      fd = old;
      break;
    }
    std::remove(previous.c_str());
    std::rename(mPath.c_str(), previous.c_str());
    fd = ::open(mPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    ::close(old);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) shared = true;
  }
  if (fd < 0) return;
  mFile = ::fdopen(fd, "a");
  if (!mFile) {
    ::close(fd);
    return;
  }
  char stamp[64];
  FormatLogTimestamp(stamp, sizeof stamp);
  std::fprintf(mFile, "[%s] ===== Morva-7 logger opened (%s) =====\n", stamp, mPath.c_str());
  if (shared)
    std::fprintf(mFile, "[%s] Logger: another writer has this log open; process %d appends to it\n", stamp,
                 static_cast<int>(::getpid()));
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
