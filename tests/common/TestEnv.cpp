/*
 * Keeps one private folder tree per test process, whose root lives in the static behind Root().
 * IsolateEnvironment makes the root, fills it and points the environment at it; MakeTempDir then
 * makes numbered folders below "<root>/tmp", and RemoveEnvironment deletes the tree at exit.
 * Called before IsolateEnvironment, MakeTempDir falls back to the system temporary folder.
 */
#include "common/TestEnv.h"

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>

#include <unistd.h>

namespace mv7::test {
namespace {

// Empty until IsolateEnvironment assigns it, which is how the other functions tell isolation has
// not happened.
std::filesystem::path& Root() {
  static std::filesystem::path root;
  return root;
}

}  // namespace

const std::filesystem::path& TestRoot() { return Root(); }

std::filesystem::path MakeTempDir(const char* stem) {
  static std::atomic<int> counter{0};
  std::filesystem::path base = Root().empty() ? std::filesystem::temp_directory_path() : Root() / "tmp";
  for (;;) {
    // The counter is shared by every stem and thread: "watchdog" gives "watchdog-0", then
    // "watchdog-1". A name that already exists makes create_directories return false, so the next
    // number is tried.
    auto p = base / (std::string(stem) + "-" + std::to_string(counter.fetch_add(1)));
    std::error_code ec;
    if (std::filesystem::create_directories(p, ec)) return p;
  }
}

void IsolateEnvironment() {
  const char* parent = std::getenv("TMPDIR");
  std::string templ = std::string(parent && *parent ? parent : "/tmp") + "/mv7-test-XXXXXX";
  // mkdtemp fills in the XXXXXX of templ in place and creates the folder; everything below depends
  // on it.
  char* made = ::mkdtemp(templ.data());
  if (!made) std::abort();
  Root() = made;
  struct Var {
    const char* name;
    const char* sub;
  };
  static const Var kVars[] = {{"HOME", "home"},
                              {"XDG_CONFIG_HOME", "home/.config"},
                              {"XDG_DATA_HOME", "home/.local/share"},
                              {"XDG_CACHE_HOME", "home/.cache"},
                              {"XDG_STATE_HOME", "home/.local/state"},
                              {"XDG_RUNTIME_DIR", "run"},
                              {"TMPDIR", "tmp"},
                              {"TEMP", "tmp"},
                              {"TMP", "tmp"}};
  for (const auto& v : kVars) {
    auto p = Root() / v.sub;
    std::filesystem::create_directories(p);
    ::setenv(v.name, p.c_str(), 1);
  }
  // XDG_RUNTIME_DIR is limited to its owner (0700).
  std::filesystem::permissions(Root() / "run", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  ::unsetenv("XDG_CONFIG_DIRS");
  ::unsetenv("XDG_DATA_DIRS");
}

void RemoveEnvironment() {
  if (Root().empty() || std::getenv("MV7_KEEP_TEST_DIRS")) return;
  std::error_code ec;
  std::filesystem::remove_all(Root(), ec);
}

}  // namespace mv7::test
