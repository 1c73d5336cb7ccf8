// The process-wide diagnostic log: <name>.log in the temporary folder, the previous run's file
// kept as <name>-prev.log. Each deliverable has a name of its own (morva7, the default, for the
// instrument program; morva7-fx, morva7-vst3, morva7-fx-vst3), so two programs, or two modules
// in one host, never share a file. The file is locked (flock) while it is written: a log that
// another process or module still writes is never moved aside; a second writer of the same name
// appends to it, whole lines each. One flushed line per message, "[hh:mm:ss.mmm] " first;
// messages begin with their component's tag ("WindowState: ..."). No levels, no buffering
// across messages. Never call it from the audio thread (it locks and writes).
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <string>

class Logger {
 public:
  // The one log of the process, built on first use; building it opens nothing.
  static Logger& Instance();
  // A helper program whose parent keeps the file (the plug-in's editor program) hands every
  // message to `sink` instead (from any thread, without the timestamp); null goes back to the file.
  using Sink = void (*)(const char* message);
  static void SetSink(Sink sink);

  // Any thread. printf-style; no trailing newline. Text past 1023 bytes is cut.
  void Log(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // For a crash handler: writes `line` (already formatted, timestamp included; a newline is
  // added) with write(2), only when the log is open and its lock is free at once, so a fault
  // inside Log never deadlocks the report. No allocation, no formatting. False when skipped.
  bool TryLog(const char* line) noexcept;

  // The file's name without ".log"; only before the first message (false after it).
  bool SetName(const std::string& name);

  // Path of the log file once it has been opened (empty before).
  std::string Path() const;

  // Separate instances exist only for tests of the rotation; the program uses Instance().
  Logger() = default;
  ~Logger();
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  // Folder of the log and crash files: TMPDIR, then TEMP, then TMP, then /tmp.
  static std::string TempFolder();

 private:
  void Open();  // with mLock held

  std::FILE* mFile = nullptr;
  std::string mName = "morva7";
  std::string mPath;
  mutable std::mutex mLock;
};

// Writes the local wall-clock time as "hh:mm:ss.mmm" into buf (bounded by size).
void FormatLogTimestamp(char* buf, std::size_t size);
