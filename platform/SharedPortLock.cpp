#include "platform/SharedPortLock.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/Logger.h"

namespace mv7::platform {

namespace {

constexpr off_t kOwnerByte = 0;
constexpr off_t kMemberByte = 1;
constexpr off_t kTransferByte = 2;

// Open-file-description locks: per open file, so instances in one process count apart.
bool SetLock(int fd, short type, off_t at) {
  struct flock l {};
  l.l_type = type;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = 1;
  return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether a lock of another open file would stop a write lock on the byte.
bool HeldElsewhere(int fd, off_t at) {
  struct flock l {};
  l.l_type = F_WRLCK;
  l.l_whence = SEEK_SET;
  l.l_start = at;
  l.l_len = 1;
  if (::fcntl(fd, F_OFD_GETLK, &l) != 0) return false;
  return l.l_type != F_UNLCK;
}

std::filesystem::path RuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && *runtime == '/') {
    struct stat st {};
    if (::stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
  }
  return std::filesystem::path(Logger::TempFolder()) / ("Morva-7-ports-" + std::to_string(::getuid()));
}

}  // namespace

std::filesystem::path SharedPortLock::FileFor(const std::string& portName) {
  std::string safe;
  for (const char c : portName.substr(0, 80)) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    safe += plain ? c : '_';
  }
  std::uint64_t hash = 1469598103934665603ull;  // FNV-1a: names that read alike stay apart
  for (const char c : portName) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char tail[20];
  std::snprintf(tail, sizeof tail, "-%016llx", static_cast<unsigned long long>(hash));
  return RuntimeFolder() / ("morva7-port-" + safe + tail + ".lock");
}

bool SharedPortLock::Join(const std::string& portName) {
  Leave();
  const std::filesystem::path file = FileFor(portName);
  std::error_code ec;
  std::filesystem::create_directories(file.parent_path(), ec);
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0 || !SetLock(fd, F_RDLCK, kMemberByte)) {
    Logger::Instance().Log("SharedPortLock: '%s' cannot be locked (%s): taken as alone", file.c_str(),
                           std::strerror(errno));
    if (fd >= 0) ::close(fd);
    return false;
  }
  mFd = fd;
  return true;
}

void SharedPortLock::Leave() {
  if (mFd >= 0) ::close(mFd);  // every lock of this open file goes with it
  mFd = -1;
  mOwner = false;
  mTransfer = false;
}

bool SharedPortLock::OthersPresent() const { return mFd >= 0 && HeldElsewhere(mFd, kMemberByte); }

bool SharedPortLock::Owner() {
  if (mFd < 0) return true;
  if (!mOwner) mOwner = SetLock(mFd, F_WRLCK, kOwnerByte);
  return mOwner;
}

bool SharedPortLock::ClaimTransfer() {
  if (mFd < 0 || mTransfer) return true;
  mTransfer = SetLock(mFd, F_WRLCK, kTransferByte);
  return mTransfer;
}

void SharedPortLock::ReleaseTransfer() {
  if (mFd >= 0 && mTransfer) SetLock(mFd, F_UNLCK, kTransferByte);
  mTransfer = false;
}

bool SharedPortLock::AnotherTransfers() const { return mFd >= 0 && HeldElsewhere(mFd, kTransferByte); }

}  // namespace mv7::platform
