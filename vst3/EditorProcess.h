// The editor program as the module runs it: one child process per open editor, joined by a
// socket pair that carries EditorLink.h's lines. The process and the socket are
// platform/ChildLink.h's (the program's start, writes that never block with a meter's level
// waiting only as its latest, a hung program noticed, bounded reads, the end seen from the
// process as well as the socket, a group killed and reaped); this adds the lines and the close.
// - Its environment is the host's, cleaned (EditorEnvironment).
// - A malformed line or one past kMaxProgramLine breaks the link (logged): the view ends the
//   program then, and the next open starts a new one. One Receive reads at most
//   kMaxReadPerCall bytes and hands on at most kMaxMessagesPerCall messages.
// - MV7_EDITOR_HUNG_MS, when set, shortens the hang check (tests hold a dialog past it).
// - Stop asks the program to close, waits up to kCloseWaitMs for it to say so (its windows are
//   gone then) and up to kExitWaitMs for its end, kills its group after that, and reaps it.
//   Release waits kQuickCloseWaitMs at most and leaves the rest to platform/ChildReaper.h. A
//   broken link is never waited on for an answer. A program that ended by itself is reaped by
//   Reap, which says how it ended.
// Any one thread at a time (the caller holds the instance lock). Tests: tests/vst3/view,
// tests/vst3/EditorProcess_test.cpp.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ChildLink.h"
#include "vst3/EditorLink.h"

namespace mv7::vst3 {

class EditorProcess {
 public:
  // A program that answers says "closed" within tens of milliseconds and ends at once after.
  static constexpr int kCloseWaitMs = 1000;
  static constexpr int kQuickCloseWaitMs = 30;
  static constexpr int kExitWaitMs = platform::ChildLink::kExitWaitMs;
  static constexpr std::size_t kMaxPending = platform::ChildLink::kMaxPending;
  static constexpr int kHungMs = platform::ChildLink::kHungMs;
  static constexpr std::size_t kMaxReadPerCall = platform::ChildLink::kMaxReadPerCall;
  // The longest line the program may send: its largest real message (a bank's state, a page's
  // clipboard text) is tens of kilobytes; past this the program misbehaves.
  static constexpr std::size_t kMaxProgramLine = 4u << 20;
  // Messages one Receive hands on at most; the rest wait for the next (and nothing more is read
  // meanwhile), so a host's turn of its loop stays short however much the program says.
  static constexpr int kMaxMessagesPerCall = 256;

  EditorProcess() = default;
  ~EditorProcess();  // stops a running program
  EditorProcess(const EditorProcess&) = delete;
  EditorProcess& operator=(const EditorProcess&) = delete;

  // False with a reason when it could not be started.
  bool Start(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& reason);
  bool Running() const { return mLink.Running(); }
  pid_t Pid() const { return mLink.Pid(); }
  int Fd() const { return mLink.Fd(); }
  // The link is up: neither closed nor broken.
  bool Alive() const { return mLink.Alive(); }

  // `latestOnly` names a message of which only the newest need arrive (a meter's level): one
  // of that name still waiting whole is replaced by it.
  void Send(LinkVerb verb, const std::vector<std::string>& fields = {}, std::string_view latestOnly = {});
  std::size_t QueuedBytes() const { return mLink.QueuedBytes(); }
  // Reads what has come and hands each message on. False once the link is broken (the program
  // ended, or sent a malformed line, logged): call Reap then.
  bool Receive(const std::function<void(const LinkMessage&)>& onMessage);
  // Serves the link until `verb` comes (true, the message in `out`), the link breaks or
  // `timeoutMs` passes; every other message goes to `onMessage` on the way.
  bool WaitFor(LinkVerb verb, int timeoutMs, LinkMessage& out,
               const std::function<void(const LinkMessage&)>& onMessage);
  // Ends the program as described above; how it ended (see Reap). Nothing when none runs.
  std::string Stop();
  // Stop for a thread that must not wait (a host's): a program that said it is ready is asked
  // to close and given kQuickCloseWaitMs to say so, then left to the reaper, which gives it
  // kExitWaitMs to end; one not ready (it reads nothing until its toolkit is up) is ended at
  // once. What became of it so far (ChildLink::Release).
  std::string Release(bool ready);
  // Reaps a program whose link broke; how it ended ("exited with 0", "killed by signal 9").
  std::string Reap();
  // Whether the program has ended, so Reap would not wait.
  bool Ended() const { return mLink.Ended(); }

 private:
  // Reads once and hands on whole lines; false when the link is broken.
  bool ReadSome(const std::function<void(const LinkMessage&)>& onMessage, bool* stopAt = nullptr,
                LinkVerb stopVerb = LinkVerb::kClosed, LinkMessage* stopped = nullptr);
  // Hands on the whole lines already read, up to `stopVerb` when `stopAt` is given, while
  // `budget` lasts (one message each); false when whole lines are left over.
  bool Drain(const std::function<void(const LinkMessage&)>& onMessage, bool* stopAt, LinkVerb stopVerb,
             LinkMessage* stopped, int& budget);

  platform::ChildLink mLink{"the editor program"};
  LineBuffer mLines{kMaxProgramLine};
  bool mBacklog = false;  // whole lines read and not yet handed on
};

// What of the environment `env` the program gets: a desktop program's needs (the display and
// the session bus, locale, home, the XDG folders, PATH, the temporary folder, the user's own
// scale and input method, GLib's diagnostics, MV7_*), never what a host set for itself
// (LD_PRELOAD, LD_LIBRARY_PATH, GTK_PATH, GTK_MODULES, GDK_BACKEND...).
std::vector<std::string> EditorEnvironment(const char* const* env);

}  // namespace mv7::vst3
