// The editor program as the module runs it: one child process per open editor, joined by a
// socket pair that carries EditorLink.h's lines.
// - Start finds nothing itself: the caller gives the program's path (the bundle's own copy,
//   beside the module). It is started with posix_spawn, no shell, in a process group of its
//   own; only the socket (as descriptor 3) and the standard output and error stay open in it,
//   its standard input is /dev/null; its environment is the host's, cleaned
//   (EditorEnvironment).
// - Writes never block: what the socket does not take waits in a queue, flushed by later
//   calls, where a meter's level waits only as its latest. A queue past kMaxPending, or one
//   of which the program took nothing for kHungMs, means the program stopped reading (hung):
//   logged, and the link breaks, so the view ends it and the next open starts a new one.
// - The program's end is seen from the process (waitid, unreaped) as well as from the socket's
//   end of file, since a descendant that kept the socket would hide it.
// - Stop asks the program to close, waits up to kCloseWaitMs for it to say so (its windows are
//   gone then) and up to kExitWaitMs for its end, kills its group after that, and reaps it. A
//   broken link is never waited on for an answer. A program that ended by itself is reaped by
//   Reap, which says how it ended; a crashed program's group (helpers it left) is killed.
// Any one thread at a time (the caller holds the instance lock). Tests: tests/vst3/view.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "vst3/EditorLink.h"

namespace mv7::vst3 {

class EditorProcess {
 public:
  // A program that answers says "closed" within tens of milliseconds and ends at once after.
  static constexpr int kCloseWaitMs = 1000;
  static constexpr int kExitWaitMs = 300;
  static constexpr std::size_t kMaxPending = 4u << 20;
  // A program that takes nothing of what waits for it for this long is hung.
  static constexpr int kHungMs = 5000;
  // What one Receive reads at most, so a flooding program cannot hold the caller's thread.
  static constexpr std::size_t kMaxReadPerCall = 1u << 20;

  EditorProcess() = default;
  ~EditorProcess();  // stops a running program
  EditorProcess(const EditorProcess&) = delete;
  EditorProcess& operator=(const EditorProcess&) = delete;

  // False with a reason when it could not be started.
  bool Start(const std::filesystem::path& program, const std::vector<std::string>& args, std::string& reason);
  bool Running() const { return mPid > 0; }
  pid_t Pid() const { return mPid; }
  int Fd() const { return mFd; }
  // The link is up: neither closed nor broken.
  bool Alive() const { return mFd >= 0 && !mBroken; }

  // `latestOnly` names a message of which only the newest need arrive (a meter's level): one
  // of that name still waiting whole is replaced by it.
  void Send(LinkVerb verb, const std::vector<std::string>& fields = {}, std::string_view latestOnly = {});
  std::size_t QueuedBytes() const { return mQueued; }
  // Reads what has come and hands each message on. False once the link is broken (the program
  // ended, or sent a malformed line, logged): call Reap then.
  bool Receive(const std::function<void(const LinkMessage&)>& onMessage);
  // Serves the link until `verb` comes (true, the message in `out`), the link breaks or
  // `timeoutMs` passes; every other message goes to `onMessage` on the way.
  bool WaitFor(LinkVerb verb, int timeoutMs, LinkMessage& out,
               const std::function<void(const LinkMessage&)>& onMessage);
  // Ends the program as described above; how it ended (see Reap). Nothing when none runs.
  std::string Stop();
  // Reaps a program whose link broke; how it ended ("exited with 0", "killed by signal 9").
  std::string Reap();

 private:
  // Writes what the socket takes; false once the link is broken (a hung program included).
  bool Flush();
  void ClearQueue();
  // Reads once; false when the link is broken.
  bool ReadSome(const std::function<void(const LinkMessage&)>& onMessage, bool* stopAt = nullptr,
                LinkVerb stopVerb = LinkVerb::kClosed, LinkMessage* stopped = nullptr);
  void CloseSocket();
  // Whether the program has ended (not reaped yet).
  bool Ended() const;
  // The program ended: the link counts as broken even while a descendant holds its socket.
  bool NoticeEnd();

  pid_t mPid = -1;
  int mFd = -1;
  struct Queued {
    std::string latestOnly;
    std::string line;
  };
  std::deque<Queued> mQueue;  // lines not yet sent whole, the first one perhaps in part
  std::size_t mFrontSent = 0;
  std::size_t mQueued = 0;                                 // bytes in mQueue
  std::uint64_t mFirstSeq = 0;                             // the number of mQueue's first line
  std::unordered_map<std::string, std::uint64_t> mLatest;  // a latest-only name's waiting line
  std::chrono::steady_clock::time_point mStalledSince{};
  LineBuffer mLines;
  bool mBroken = false;
};

// What of the environment `env` the program gets: a desktop program's needs (the display and
// the session bus, locale, home, the XDG folders, PATH, the temporary folder, the user's own
// scale and input method, GLib's diagnostics, MV7_*), never what a host set for itself
// (LD_PRELOAD, LD_LIBRARY_PATH, GTK_PATH, GTK_MODULES, GDK_BACKEND...).
std::vector<std::string> EditorEnvironment(const char* const* env);

// How a wait status reads in the log.
std::string DescribeExit(int status);

}  // namespace mv7::vst3
