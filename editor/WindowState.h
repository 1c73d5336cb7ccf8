// WindowState: the editor size remembered between runs, in window-state.json of the settings
// folder ({"editorHeight", "editorWidth"}, logical pixels). A new size is written 400 ms after
// the size stops changing (each new size moves the moment), at once when the editor closes,
// and a write that fails is retried every second, logged at most 100 times per object. After a
// page resize request a 1000 ms watch polls the window, so the size it really takes is kept.
// A plug-in hands the writes to its worker (WriteOn), as the page's preferences: a file synced to
// disk can hold a host's GUI thread, or the idle tick and the instance lock it holds, over 100 ms.
// The size handed over counts as saved; a write the worker could not make is taken back by the
// next Save and retried a second later, and FinishWrites writes a size still waiting when the
// worker goes. The clock is injectable so tests can move time. User-interface thread only (the
// writes: the worker's).
// Tests: tests/editor/WindowState_test.cpp, tests/plugin/EditorSize_test.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace mv7 {
class BackgroundWorker;
}

namespace mv7::editor {

struct EditorSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const EditorSize&, const EditorSize&) = default;
};

class WindowState {
 public:
  using Clock = std::function<std::int64_t()>;  // monotonic milliseconds
  // The window's current logical size, when it can be read and is not empty.
  using SizeReader = std::function<std::optional<EditorSize>()>;

  static constexpr int kDefaultWidth = 1180;
  static constexpr int kDefaultHeight = 760;
  static constexpr int kMinWidth = 910;
  static constexpr int kMinHeight = 650;
  static constexpr int kMaxSize = 100000;
  static constexpr std::int64_t kSaveDelayMs = 400;
  static constexpr std::int64_t kRetryMs = 1000;
  static constexpr std::int64_t kWatchMs = 1000;
  static constexpr int kMaxFailureLogs = 100;

  // The steady clock when `clock` is empty.
  explicit WindowState(Clock clock = {});

  static std::filesystem::path FilePath();
  // Tests move time with a clock of their own.
  void SetClock(Clock clock) {
    if (clock) mClock = std::move(clock);
  }

  // Reads the file: the size it holds (clamped to 910..100000 x 650..100000) when valid, else
  // nothing (the default stays). Logs what it found.
  std::optional<EditorSize> Load();
  // A new logical size was seen: saved 400 ms from now unless it equals the size waiting or saved.
  void RecordEditorSize(int width, int height);
  // Watches the window for 1000 ms from now, reading it at once.
  void WatchEditorSize(const SizeReader& read);
  // During a watch: records the window's size.
  void PollEditorSize(const SizeReader& read);
  // Writes the waiting size when it is due (or at once with `force`).
  void Save(bool force);
  // Ends a watch (the editor closed).
  void StopWatch() { mWatchDeadline = 0; }
  // Later writes run on `worker` (null: on the caller's thread again).
  void WriteOn(BackgroundWorker* worker) { mWorker = worker; }
  // Writes what still waits for the worker, on this thread, and writes on it from now on; once
  // the worker is gone (it drops the jobs it had not started).
  void FinishWrites();

  bool SavePending() const { return mSavePending; }
  bool Watching() const { return mWatchDeadline != 0; }
  EditorSize SavedSize() const { return mSaved; }
  EditorSize PendingSize() const { return mPending; }

 private:
  struct Handover;  // the newest size handed to the worker, and one it could not write

  std::int64_t Now() const { return mClock(); }
  // A write the worker could not make waits again, due a second from now (unless a newer size
  // already waits).
  void TakeBackFailedWrite();

  Clock mClock;
  EditorSize mPending;
  EditorSize mSaved;
  bool mSavePending = false;
  std::int64_t mSaveDue = 0;
  std::int64_t mWatchDeadline = 0;
  int mFailureLogs = 0;
  BackgroundWorker* mWorker = nullptr;
  std::shared_ptr<Handover> mHandover;
};

}  // namespace mv7::editor
