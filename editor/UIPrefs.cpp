/*
 * Holds the page's preference object as compact JSON text, seeds it from the environment's locale
 * when no file exists, and writes each accepted object to preferences.json. Save updates the held
 * text first. It then writes on the calling thread or, after WriteOn, through a shared Waiting
 * slot that keeps only the newest object, posting a job only when the slot was empty. FinishWrites
 * drains the slot on the caller's thread.
 */
#include "editor/UIPrefs.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <nlohmann/json.hpp>

#include "support/BackgroundWorker.h"
#include "support/FileIo.h"
#include "support/Folders.h"
#include "support/JsonUtil.h"
#include "support/Logger.h"

namespace mv7::editor {
namespace {

constexpr int kKnobJump = 0;
constexpr int kKnobPickup = 1;
constexpr int kKnobScaling = 2;

std::string Compact(const nlohmann::json& value) {
  // An indent of -1 gives text with no whitespace, and bytes that are not valid UTF-8 are replaced
  // rather than thrown on.
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void Write(const std::filesystem::path& path, const nlohmann::json& value, std::size_t size) {
  std::string error;
  if (WriteJsonFile(path, value, error)) {
    Logger::Instance().Log("UIPrefs: saved %zu bytes to %s", size, PathToUtf8(path).c_str());
  } else {
    Logger::Instance().Log("UIPrefs: save failed (%s)", error.c_str());
  }
}

}  // namespace

struct UIPrefs::Waiting {
  struct Object {
    std::filesystem::path path;
    nlohmann::json value;
    std::size_t size = 0;  // of the held text, as logged
  };
  std::mutex lock;
  std::optional<Object> newest;

  // Writes the newest object, if one waits, on the calling thread.
  void WriteNewest() {
    std::optional<Object> taken;
    {
      std::lock_guard hold(lock);
      // The swap empties the slot under the lock, so a Save arriving during the unlocked disk
      // write finds it empty and posts a job of its own.
      taken.swap(newest);
    }
    if (taken) Write(taken->path, taken->value, taken->size);
  }
};

std::string GetOsUiLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string_view v(value);
    // Only the first non-empty variable decides: LC_ALL empty, LC_MESSAGES "C" and LANG
    // "ja_JP.UTF-8" give "en".
    if (v.size() >= 2 && (v[0] == 'j' || v[0] == 'J') && (v[1] == 'a' || v[1] == 'A')) return "ja";
    return "en";
  }
  return "en";
}

std::filesystem::path UIPrefs::FilePath() { return GetSettingsFolder() / "preferences.json"; }

void UIPrefs::Load() {
  mText.clear();
  const std::filesystem::path path = FilePath();
  const std::string pathText = PathToUtf8(path);
  std::error_code ec;
  // A dangling link counts as present, so nothing is seeded for it.
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    const std::string lang = GetOsUiLanguage();
    mText = Compact(nlohmann::json{{"lang", lang}});
    Logger::Instance().Log("UIPrefs: %s not found, seeding lang=%s from OS locale", pathText.c_str(),
                           lang.c_str());
    return;
  }
  nlohmann::json value;
  std::string error;
  // On each failure below the held text stays empty, which ReadKnobMode reads as scaling.
  if (!ReadJsonFile(path, value, error)) {
    Logger::Instance().Log("UIPrefs: load failed (%s)", error.c_str());
    return;
  }
  if (!value.is_object()) {
    Logger::Instance().Log("UIPrefs: %s is not a JSON object, ignoring", pathText.c_str());
    return;
  }
  mText = Compact(value);
  Logger::Instance().Log("UIPrefs: loaded %zu bytes from %s", mText.size(), pathText.c_str());
}

void UIPrefs::Save(std::string_view payload) {
  nlohmann::json value;
  if (!ParseJsonText(payload, value) || !value.is_object()) {
    Logger::Instance().Log("UIPrefs: ignoring malformed payload (%zu bytes)", payload.size());
    return;
  }
  mText = Compact(value);
  if (!mWorker) {
    Write(FilePath(), value, mText.size());
    return;
  }
  if (!mWaiting) mWaiting = std::make_shared<Waiting>();
  bool posted = false;
  {
    std::lock_guard hold(mWaiting->lock);
    // A job already posted and not yet begun writes this newer object instead.
    posted = mWaiting->newest.has_value();
    mWaiting->newest = Waiting::Object{FilePath(), std::move(value), mText.size()};
  }
  if (!posted) mWorker->Post([waiting = mWaiting] { waiting->WriteNewest(); });
}

void UIPrefs::FinishWrites() {
  // Cleared first, so a Save after this writes directly instead of posting to a worker.
  mWorker = nullptr;
  if (mWaiting) mWaiting->WriteNewest();
}

int UIPrefs::ReadKnobMode() const {
  // Scaling is the default, so a missing member, another type or an unknown word such as "Jump"
  // all give 2.
  int mode = kKnobScaling;
  nlohmann::json value;
  if (!mText.empty() && ParseJsonText(mText, value) && value.is_object()) {
    const auto it = value.find("knobMode");
    if (it != value.end() && it->is_string()) {
      const std::string& m = it->get_ref<const std::string&>();
      if (m == "jump") {
        mode = kKnobJump;
      } else if (m == "pickup") {
        mode = kKnobPickup;
      }
    }
  }
  Logger::Instance().Log("UIPrefs: knobMode=%d", mode);
  return mode;
}

}  // namespace mv7::editor
