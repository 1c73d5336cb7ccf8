// Writes a whole buffer to a file descriptor, retrying short writes and interrupted calls.
// Async-signal-safe (the crash handler's log line goes through it).
#pragma once

#include <cerrno>
#include <cstddef>

#include <unistd.h>

inline bool WriteAllToFd(int fd, const void* data, std::size_t count) noexcept {
  const char* p = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(fd, p, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    count -= static_cast<std::size_t>(n);
  }
  return true;
}
