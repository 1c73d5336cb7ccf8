#include "support/FileIo.h"

#include <iterator>

#include "support/FdWrite.h"
#include "support/JsonUtil.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Devices and pipes are written in place: renaming over them would replace the node.
bool WriteInPlace(const fs::path& path, const uint8_t* data, std::size_t count, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    error = "Failed to open file for writing: " + PathToUtf8(path);
    return false;
  }
  const bool written = WriteAllToFd(fd, data, count);
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    error = "Failed to write file: " + PathToUtf8(path);
    return false;
  }
  return true;
}

std::string TempSuffix() {
  static std::atomic<unsigned> counter{0};
  thread_local std::mt19937 rng{std::random_device{}()};
  return "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + "-" +
         std::to_string(rng() & 0xFFFFFF) + ".tmp";
}

// Writes a sibling temporary file, syncs it and renames it over the target.
bool WriteReplacing(const fs::path& requested, const uint8_t* data, std::size_t count, std::string& error) {
  std::error_code ec;
  fs::path target = requested;
  if (fs::is_symlink(requested, ec)) {
    // Replace what the link points at, not the link itself.
    const fs::path resolved = fs::weakly_canonical(requested, ec);
    if (!ec) target = resolved;
  }
  const fs::file_status st = fs::status(target, ec);
  if (fs::exists(st) && !fs::is_regular_file(st)) {
    if (fs::is_directory(st)) {
      error = "Failed to open file for writing: " + PathToUtf8(requested);
      return false;
    }
    return WriteInPlace(target, data, count, error);
  }

  struct stat old {};
  const bool hadTarget = ::stat(target.c_str(), &old) == 0;
  fs::path temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = target;
    temp += TempSuffix();
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    error = "Failed to open file for writing: " + PathToUtf8(requested);
    return false;
  }
  bool ok = WriteAllToFd(fd, data, count);
  if (ok && hadTarget) (void)::fchmod(fd, old.st_mode & 07777);
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(temp.c_str());
    error = "Failed to write file: " + PathToUtf8(requested);
    return false;
  }
  return true;
}

bool CreateParent(const fs::path& path, std::string& error) {
  const fs::path parent = path.parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) {
    error = "Failed to create destination folder: " + PathToUtf8(parent);
    return false;
  }
  return true;
}

}  // namespace

bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>& out, std::string& error) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in.is_open()) {
    error = "Failed to open file: " + PathToUtf8(path);
    return false;
  }
  const std::streamoff size = in.tellg();
  if (size < 0) {
    error = "Failed to get file size: " + PathToUtf8(path);
    return false;
  }
  in.seekg(0, std::ios::beg);
  out.assign(std::size_t(size), 0);
  if (size > 0) in.read(reinterpret_cast<char*>(out.data()), size);
  if (in.fail()) {
    error = "Failed to read file: " + PathToUtf8(path);
    return false;
  }
  return true;
}

bool ReadJsonFile(const fs::path& path, nlohmann::json& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in.is_open()) {
    error = "Failed to open file: " + PathToUtf8(path);
    return false;
  }
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!ParseJsonText(text, out)) {
    error = "Failed to parse JSON: " + PathToUtf8(path);
    return false;
  }
  return true;
}

bool WriteFileBytes(const fs::path& path, const uint8_t* data, std::size_t count, std::string& error) {
  if (!CreateParent(path, error)) return false;
  return WriteReplacing(path, data, count, error);
}

bool WriteJsonFile(const fs::path& path, const nlohmann::json& value, std::string& error) {
  if (!CreateParent(path, error)) return false;
  std::string text;
  try {
    text = value.dump(2, ' ', /*ensure_ascii=*/false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    // Invalid UTF-8 inside the value: nothing is written, the old file stays.
    error = "Failed to write file: " + PathToUtf8(path);
    return false;
  }
  text += '\n';
  return WriteReplacing(path, reinterpret_cast<const uint8_t*>(text.data()), text.size(), error);
}

fs::path PathFromUtf8(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string PathToUtf8(const fs::path& path) {
  const std::u8string s = path.u8string();
  return std::string(s.begin(), s.end());
}

std::u16string Utf8ToWide(const std::string& utf8) {
  std::u16string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.c_str());  // stops at the first NUL
  while (*p) {
    uint32_t cp;
    int extra;
    if (*p < 0x80) {
      cp = *p;
      extra = 0;
    } else if ((*p & 0xE0) == 0xC0) {
      cp = *p & 0x1F;
      extra = 1;
    } else if ((*p & 0xF0) == 0xE0) {
      cp = *p & 0x0F;
      extra = 2;
    } else if ((*p & 0xF8) == 0xF0) {
      cp = *p & 0x07;
      extra = 3;
    } else {
      return {};
    }
    ++p;
    for (int i = 0; i < extra; ++i, ++p) {
      if ((*p & 0xC0) != 0x80) return {};
      cp = (cp << 6) | (*p & 0x3F);
    }
    static constexpr uint32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}
