// ChildLink: a child program joined to this process by a socket pair, the plumbing under a
// program this one starts and talks to (the plug-ins' editor program, vst3/EditorProcess.h, which
// adds its line protocol on top). Knows bytes, never what they mean.
// - Start finds nothing itself: the caller gives the program's path, its arguments and its
//   environment. It is started with posix_spawn, no shell, in a process group of its own, with
//   default signal handling; only the socket (as descriptor 3) and the standard output and error
//   stay open in it, its standard input is /dev/null.
// - Writes never block: what the socket does not take waits in a queue, flushed by later calls,
//   where a message given a latest-only name waits only as its newest. A queue past kMaxPending,
//   or one of which the program took nothing for kHungMs (SetHungMs), means the program stopped reading
//   (hung): logged, and the link breaks.
// - Reads take at most kMaxReadPerCall at a time, so a flooding program cannot hold the caller.
// - The program's end is seen from the process (waitid, unreaped) as well as from the socket's
//   end of file, since a descendant that kept the socket would hide it.
// - Reap closes the socket, waits up to kExitWaitMs for the end, kills the group after that (and
//   a crashed program's group: helpers it left), and reaps it. Release does the same on the
//   ChildReaper's thread (platform/ChildReaper.h), for a caller that must not wait.
// Any one thread at a time. Tests: tests/vst3/EditorProcess_test.cpp (through the editor's link).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mv7::platform {

class ChildLink {
 public:
  static constexpr int kExitWaitMs = 300;
  static constexpr std::size_t kMaxPending = 4u << 20;
  static constexpr int kHungMs = 5000;
  static constexpr std::size_t kMaxReadPerCall = 256u << 10;
  static constexpr int kProgramFd = 3;

  // `name` says whose link it is in the log ("the editor program").
  explicit ChildLink(std::string name) : mName(std::move(name)) {}
  ~ChildLink();  // reaps a running program
  ChildLink(const ChildLink&) = delete;
  ChildLink& operator=(const ChildLink&) = delete;

  // False with a reason when it could not be started.
  bool Start(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::vector<std::string>& environment, std::string& reason);
  bool Running() const { return mPid > 0; }
  pid_t Pid() const { return mPid; }
  int Fd() const { return mFd; }
  // The link is up: neither closed nor broken.
  bool Alive() const { return mFd >= 0 && !mBroken; }
  bool Broken() const { return mBroken; }
  // How long a program may take nothing of what waits before it counts as hung (kHungMs unless
  // a test shortens it).
  void SetHungMs(int ms) { mHungMs = ms > 0 ? ms : kHungMs; }
  // The caller found the link unusable (a message it refused): logged by the caller.
  void Break() { mBroken = true; }

  // Queues `bytes` (one whole message) and sends what the socket takes. `latestOnly` names a
  // message of which only the newest need arrive: one of that name still waiting whole is
  // replaced by it.
  void Send(std::string bytes, std::string_view latestOnly = {});
  std::size_t QueuedBytes() const { return mQueued; }
  bool Pending() const { return !mQueue.empty(); }
  // Writes what the socket takes; false once the link is broken (a hung program included).
  bool Flush();
  // Reads what has come, at most kMaxReadPerCall, into `onBytes`. False once the program closed
  // its end (what came before still reaches `onBytes`).
  bool Read(const std::function<void(const char*, std::size_t)>& onBytes);
  // The program ended: the link counts as broken from now on even while a descendant holds its
  // socket. True when this call found it.
  bool NoticeEnd();
  // Whether the program has ended (not reaped yet): Reap would not wait.
  bool Ended() const;
  // Waits up to `ms` for something to read (or room to write what waits).
  void Poll(int ms) const;
  // Ends and reaps the program as described above; how it ended ("exited with 0", "killed by
  // signal 9"), "not running" when none runs.
  std::string Reap();
  // The same without waiting: the socket closes and the program is the ChildReaper's, which
  // gives it `graceMs` to end by itself (0: its group is killed at once). What became of it so
  // far ("exited with 0" when it had ended, "left to end within 300 ms", "killed").
  std::string Release(int graceMs);

 private:
  void ClearQueue();
  void CloseSocket();

  std::string mName;
  pid_t mPid = -1;
  int mFd = -1;
  struct Queued {
    std::string latestOnly;
    std::string bytes;
  };
  std::deque<Queued> mQueue;  // messages not yet sent whole, the first one perhaps in part
  std::size_t mFrontSent = 0;
  std::size_t mQueued = 0;                                 // bytes in mQueue
  std::uint64_t mFirstSeq = 0;                             // the number of mQueue's first message
  std::unordered_map<std::string, std::uint64_t> mLatest;  // a latest-only name's waiting message
  std::chrono::steady_clock::time_point mStalledSince{};
  int mHungMs = kHungMs;
  bool mBroken = false;
};

// How a wait status reads in the log.
std::string DescribeExit(int status);

}  // namespace mv7::platform
