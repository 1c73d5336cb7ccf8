// A simulated MKS-80 for the link's tests: the unit's side of its system-exclusive messages,
// written from the unit's public SysEx format (Roland exclusive, format type 0x20) on its own,
// so that tests never check the program's encoder against itself.
//
// It keeps an edit buffer (two tones of 48 parameters, two patches of 15), applies IPR (levels
// 0x20 and 0x30) and APR messages, records PGR messages and answers only its own unit. Its
// memory (16 DAT messages of 248 bytes: 3,968 bytes) is dumped on an RQF, one DAT per ACK, and
// loaded when it asks with an RQF itself; faults for the handshake are switched on by command.
// Every message in and out and every change is one line in its log (see main.cpp for the
// command-line options, the control commands and the log's lines).
//
// This class is the logic alone: messages come in through Receive, control lines through
// Command; what it sends and logs goes to the two functions it is given.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace mv7::tools {

using Bytes = std::vector<std::uint8_t>;

class Mks80Sim {
 public:
  static constexpr int kToneParams = 48;
  static constexpr int kPatchParams = 15;
  static constexpr int kDatCount = 16;
  static constexpr int kDatDataBytes = 248;
  static constexpr int kMemoryBytes = kDatCount * kDatDataBytes;  // 3,968
  using Memory = std::array<std::uint8_t, kMemoryBytes>;

  using SendFn = std::function<void(const Bytes&)>;
  using LogFn = std::function<void(const std::string&)>;

  Mks80Sim(int unit, SendFn send, LogFn log);

  // A message from the host, whole (F0 ... F7).
  void Receive(const Bytes& message);
  // One control line (see main.cpp); false for a line it does not know (logged).
  bool Command(const std::string& line);

  // The memory file: read at start (a missing file is made from a fixed pattern), written
  // after every completed load. False (logged) for a file of another size or with a byte of
  // eight bits.
  bool OpenMemory(const std::filesystem::path& file);
  const Memory& MemoryBytes() const { return mMemory; }

  bool QuitAsked() const { return mQuit; }

 private:
  enum class Role { kIdle, kAnnouncing, kSending, kAwaitingFinalAck, kLoading };
  enum class AfterErr { kRjc, kResend };

  void ApplyIpr(const Bytes& m);
  void ApplyApr(const Bytes& m);
  void Handshake(std::uint8_t op, const Bytes& m);
  void StartLoad();
  void OnAck();
  void OnDat(const Bytes& m);
  void OnErr();
  void SendDat(int index, bool spoil);
  void SendShort(std::uint8_t op);
  void SendFileHeader(std::uint8_t op);
  void Send(const Bytes& m);
  void EndTransfer(const std::string& why);
  bool SaveMemory();
  void LogEditBuffer();
  void Log(const std::string& line) { mLog(line); }

  int mUnit;
  SendFn mSend;
  LogFn mLog;
  std::array<std::array<std::uint8_t, kToneParams>, 2> mTone{};
  std::array<std::array<std::uint8_t, kPatchParams>, 2> mPatch{};
  Memory mMemory{};
  Memory mIncoming{};
  std::filesystem::path mMemoryFile;

  Role mRole = Role::kIdle;
  int mDatsSent = 0;       // in this transfer
  int mDatsReceived = 0;   // in this load
  int mAcksSent = 0;       // in this load
  bool mResent = false;    // the current DAT went out twice already
  bool mUnasked = false;   // this dump began with our WSF: it ends with our EOF
  bool mErrGiven = false;  // the asked-for ERR was given in this load
  bool mBusy = false;
  bool mOwnEof = false;
  bool mQuit = false;

  // Faults (0: off; counts are 1-based DAT numbers or totals).
  int mSilentAfterDats = 0;
  int mSilentAfterAcks = 0;
  int mSpoilDat = 0;
  int mErrAt = 0;
  int mRjcAt = 0;
  int mHoldAfterDats = 0;
  bool mHeld = false;
  int mDropAckAt = 0;
  int mRepeatDat = 0;
  int mEchoOf = 0, mEchoAfter = 0;
  bool mEofKeepsPartial = false;
  AfterErr mAfterErr = AfterErr::kRjc;
};

// "F0 41 36 ..." (upper-case hex, one space apart).
std::string HexText(const Bytes& bytes);

}  // namespace mv7::tools
