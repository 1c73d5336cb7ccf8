/*
 * Remembers the editor's size in window-state.json. RecordEditorSize, and the watch-and-poll pair
 * that feeds it, only mark a changed size as pending with a due time. Save later writes it once
 * that time has passed, or at once when forced, either directly with retries or through a Handover
 * shared with a worker job. A size the worker could not write stays in the Handover, and the next
 * Save takes it back as pending, so it is retried from the owning thread.
 */
#include "editor/WindowState.h"

#include <algorithm>
#include <chrono>
#include <mutex>
#include <system_error>

#include <nlohmann/json.hpp>

#include "support/BackgroundWorker.h"
#include "support/FileIo.h"
#include "support/Folders.h"
#include "support/Logger.h"

namespace mv7::editor {
namespace {

// Steady time, so a change of the wall clock cannot move a due time or a deadline.
std::int64_t SteadyNowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Writes `size` to the file; the error when it could not.
bool WriteSize(const std::filesystem::path& path, EditorSize size, std::string& error) {
  const nlohmann::json value{{"editorHeight", size.height}, {"editorWidth", size.width}};
  if (!WriteJsonFile(path, value, error)) return false;
  Logger::Instance().Log("WindowState: saved editor size %dx%d to %s", size.width, size.height,
                         PathToUtf8(path).c_str());
  return true;
}

}  // namespace

struct WindowState::Handover {
  std::mutex lock;
  std::filesystem::path path;
  std::optional<EditorSize> newest;  // handed over, not yet begun
  std::optional<EditorSize> failed;  // the last write the worker could not make
  int failureLogs = 0;

  // Writes the newest size, if one waits, on the calling thread.
  void WriteNewest() {
    std::optional<EditorSize> taken;
    std::filesystem::path to;
    {
      std::lock_guard hold(lock);
      taken.swap(newest);
      to = path;
    }
    if (!taken) return;
    std::string error;
    // The write runs without the lock, so Save can hand over a newer size meanwhile; that Save
    // finds the slot empty and posts its own job.
    const bool written = WriteSize(to, *taken, error);
    std::lock_guard hold(lock);
    // A newer size handed over meanwhile supersedes this one, written or not.
    if (written || newest) {
      if (written) failed.reset();
      return;
    }
    // Kept for TakeBackFailedWrite. Logging stops after kMaxFailureLogs failures, so a folder that
    // stays unwritable cannot flood the log.
    failed = taken;
    if (++failureLogs <= kMaxFailureLogs)
      Logger::Instance().Log("WindowState: save failed (%s)", error.c_str());
  }
};

// A null clock falls back to steady milliseconds.
WindowState::WindowState(Clock clock) : mClock(clock ? std::move(clock) : Clock(SteadyNowMs)) {}

std::filesystem::path WindowState::FilePath() { return GetSettingsFolder() / "window-state.json"; }

std::optional<EditorSize> WindowState::Load() {
  const std::filesystem::path path = FilePath();
  std::error_code ec;
  if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
    // With no file the default counts as saved, so a later record of the default size writes
    // nothing.
    mSaved = {kDefaultWidth, kDefaultHeight};
    Logger::Instance().Log("WindowState: %s not found, using default editor size", PathToUtf8(path).c_str());
    return std::nullopt;
  }
  nlohmann::json value;
  std::string error;
  if (!ReadJsonFile(path, value, error) || !value.is_object()) {
    Logger::Instance().Log("WindowState: load failed/invalid (%s)", error.c_str());
    return std::nullopt;
  }
  const auto w = value.find("editorWidth");
  const auto h = value.find("editorHeight");
  // A number with a fraction is no size.
  if (w == value.end() || h == value.end() || !w->is_number_integer() || !h->is_number_integer()) {
    Logger::Instance().Log("WindowState: missing/invalid size keys, using default");
    return std::nullopt;
  }
  // Read as 64 bits and clamped, so a huge or negative value cannot wrap.
  auto read = [](const nlohmann::json& v, int lo) {
    const std::int64_t n = v.is_number_unsigned()
                               ? std::int64_t(std::min<std::uint64_t>(v.get<std::uint64_t>(), kMaxSize))
                               : v.get<std::int64_t>();
    // Each side is clamped between its minimum and kMaxSize. A stored width of -5 reads as
    // kMinWidth, and an unsigned value is capped at kMaxSize before it is converted.
    return static_cast<int>(std::clamp<std::int64_t>(n, lo, kMaxSize));
  };
  const EditorSize size{read(*w, kMinWidth), read(*h, kMinHeight)};
  mSaved = size;
  Logger::Instance().Log("WindowState: seeded new-instance editor size %dx%d", size.width, size.height);
  return size;
}

void WindowState::RecordEditorSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  const EditorSize size{width, height};
  // A size is compared with the one already waiting, or else with the last saved one, so a repeat
  // is ignored. Each new size moves the due time kSaveDelayMs past now, so a drag is saved once it
  // settles.
  const EditorSize reference = mSavePending ? mPending : mSaved;
  if (size == reference) return;
  mPending = size;
  mSavePending = true;
  mSaveDue = Now() + kSaveDelayMs;
}

void WindowState::WatchEditorSize(const SizeReader& read) {
  mWatchDeadline = Now() + kWatchMs;
  PollEditorSize(read);
}

void WindowState::PollEditorSize(const SizeReader& read) {
  // A deadline of 0 means no watch; once the deadline has passed, the next poll ends the watch
  // without reading.
  if (mWatchDeadline == 0) return;
  if (mWatchDeadline < Now()) {
    mWatchDeadline = 0;
    return;
  }
  if (!read) return;
  if (const auto size = read(); size && size->width > 0 && size->height > 0) {
    RecordEditorSize(size->width, size->height);
  }
}

void WindowState::Save(bool force) {
  // Runs first, so a size the worker failed to write is pending again before the checks below.
  TakeBackFailedWrite();
  if (!mSavePending) return;
  if (!force && Now() < mSaveDue) return;
  if (mPending == mSaved) {
    mSavePending = false;
    return;
  }
  if (mWorker) {
    if (!mHandover) mHandover = std::make_shared<Handover>();
    bool posted = false;
    {
      std::lock_guard hold(mHandover->lock);
      // A job already posted and not yet begun writes this newer size instead.
      posted = mHandover->newest.has_value();
      mHandover->newest = mPending;
      mHandover->path = FilePath();
      // An earlier job's failure is dropped, since this newer size replaces it.
      mHandover->failed.reset();
    }
    if (!posted) mWorker->Post([handover = mHandover] { handover->WriteNewest(); });
    mSavePending = false;
    // Counted as saved at hand-over; if the job fails, TakeBackFailedWrite makes the size pending
    // again.
    mSaved = mPending;
    return;
  }
  std::string error;
  if (WriteSize(FilePath(), mPending, error)) {
    mSavePending = false;
    mSaved = mPending;
    return;
  }
  if (++mFailureLogs <= kMaxFailureLogs)
    Logger::Instance().Log("WindowState: save failed (%s)", error.c_str());
  // The size stays pending and is tried again kRetryMs later.
  mSaveDue = Now() + kRetryMs;
}

void WindowState::TakeBackFailedWrite() {
  if (!mHandover) return;
  std::optional<EditorSize> failed;
  {
    std::lock_guard hold(mHandover->lock);
    failed.swap(mHandover->failed);
  }
  // A newer pending size wins over the failed one, which is then dropped.
  if (!failed || mSavePending) return;
  mPending = *failed;
  // Cleared so that Save's comparison with the saved size cannot drop the retried size.
  mSaved = {};  // not on disk
  mSavePending = true;
  mSaveDue = Now() + kRetryMs;
}

void WindowState::FinishWrites() {
  // Cleared first, so later Saves write on this thread; a failure here stays in the Handover for
  // the next Save.
  mWorker = nullptr;
  if (mHandover) mHandover->WriteNewest();
}

}  // namespace mv7::editor
