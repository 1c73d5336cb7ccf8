// UIPrefs: the page's preference object, kept for it. The native side holds the last object the
// page sent as compact text (members sorted, UTF-8), writes it to preferences.json in the
// settings folder whenever the page sends one (tag 205), hands it back in every initial state,
// and reads one member itself, "knobMode", the take-over rule of learned controllers. With no
// file yet the language is seeded from the environment's locale; the file is first written
// when the page sends its preferences. Every JSON text goes through the depth-limited reader.
// A plug-in hands the writes to its worker (WriteOn): a file synced to disk can take a host's
// GUI thread over 100 ms. Only the newest object waiting is written, and one still waiting when
// the owner goes is written by FinishWrites, so the last object the page sent is the file's.
// User-interface thread (the writes: the worker's). Tests: tests/editor/UIPrefs_test.cpp.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace mv7 {
class BackgroundWorker;
}

namespace mv7::editor {

// "ja" when the first non-empty of LC_ALL, LC_MESSAGES and LANG starts with "ja" in any case;
// else "en".
std::string GetOsUiLanguage();

class UIPrefs {
 public:
  // The settings folder's preferences.json.
  static std::filesystem::path FilePath();

  // Reads the file (or seeds {"lang": GetOsUiLanguage()} when there is none).
  void Load();
  // A non-empty tag 205 payload: held and written when it is a JSON object; else logged and
  // ignored. The held text changes even when the write fails (the page gets it back).
  void Save(std::string_view payload);
  // Later writes run on `worker` (null: on the caller's thread again).
  void WriteOn(BackgroundWorker* worker) { mWorker = worker; }
  // Writes what still waits, on this thread, and writes on it from now on; once the worker
  // is gone (it drops the jobs it had not started).
  void FinishWrites();
  // An empty tag 205: forgets the held text; the file stays.
  void Clear() { mText.clear(); }
  // 0 jump, 1 pick-up, 2 scaling (anything but "jump" or "pickup", and no text at all); logged.
  int ReadKnobMode() const;

  const std::string& Text() const { return mText; }

 private:
  struct Waiting;  // the newest object not yet written, shared with the worker's job

  std::string mText;
  BackgroundWorker* mWorker = nullptr;
  std::shared_ptr<Waiting> mWaiting;
};

}  // namespace mv7::editor
