// The editor program as the module runs it: one child process per open editor, joined by a
// socket pair that carries EditorLink.h's lines.
// - Start finds nothing itself: the caller gives the program's path (the bundle's own copy,
//   beside the module). It is started with posix_spawn, no shell, in a process group of its
//   own; only the socket (as descriptor 3) and the standard output and error stay open in it,
//   its standard input is /dev/null; the environment is the host's (DISPLAY, HOME, XDG_*,
//   TMPDIR).
// - Writes never block: what the socket does not take waits in a buffer, flushed by later
//   calls; a buffer past kMaxPending means the program stopped reading, and the link breaks.
// - Stop asks the program to close, waits for it to say so (its windows are gone then) or for
//   its end, kills its group after kStopWaitMs, and reaps it. A program that ended by itself
//   is reaped by Reap, which says how it ended.
// Any one thread at a time (the caller holds the instance lock). Tests: tests/vst3/view.
#pragma once

#include <sys/types.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <string>

#include "vst3/EditorLink.h"

namespace mv7::vst3 {

class EditorProcess {
 public:
  static constexpr int kStopWaitMs = 3000;
  static constexpr std::size_t kMaxPending = 256u << 20;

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

  void Send(LinkVerb verb, const std::vector<std::string>& fields = {});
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
  bool Flush();
  // Reads once; false when the link is broken.
  bool ReadSome(const std::function<void(const LinkMessage&)>& onMessage, bool* stopAt = nullptr,
                LinkVerb stopVerb = LinkVerb::kClosed, LinkMessage* stopped = nullptr);
  void CloseSocket();
  // waitpid for up to `ms`; true when reaped, with the status.
  bool WaitExit(int ms, int& status);

  pid_t mPid = -1;
  int mFd = -1;
  std::string mPending;
  LineBuffer mLines;
  bool mBroken = false;
};

// How a wait status reads in the log.
std::string DescribeExit(int status);

}  // namespace mv7::vst3
