/*
 * Simulates an MKS-80 unit speaking Roland exclusive messages, as a test partner for a host.
 * Receive checks the frame, the unit and the format. It applies IPR and APR edits to two tone
 * groups and two patch groups, logs PGR, and hands handshake messages to a state machine kept in
 * mRole. As a sender the unit dumps its memory as 16 DATs, one per ACK, after an RQF or after its
 * own WSF is accepted. As a loader it collects a host file in mIncoming and copies it to memory
 * only at EOF. Command drives the same machine from text lines and arms injected faults. Memory is
 * saved through a .part file and a rename.
 */
#include "tools/mks80sim/Mks80Sim.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mv7::tools {

namespace {

// The unit's message kinds (byte 2 of a Roland exclusive message).
constexpr std::uint8_t kPgr = 0x34, kApr = 0x35, kIpr = 0x36;
constexpr std::uint8_t kWsf = 0x40, kRqf = 0x41, kDat = 0x42, kAck = 0x43, kEof = 0x45, kErr = 0x4E,
                       kRjc = 0x4F;
constexpr std::uint8_t kFormat = 0x20;  // the MKS-80's format type
constexpr std::uint8_t kToneLevel = 0x20, kPatchLevel = 0x30;
constexpr int kDatLength = 255;  // F0 41 42 0n 20, 248 data bytes, checksum, F7

// Makes the data plus the checksum sum to a multiple of 128: data summing to 130 gives 126.
std::uint8_t Checksum(const std::uint8_t* data, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += data[i];
  return static_cast<std::uint8_t>(-sum & 0x7F);
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char b[4];
  for (std::size_t i = 0; i < count; ++i) {
    // No space before the first byte.
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", bytes[i]);
    text += b;
  }
  return text;
}

// A number in decimal or with 0x; false for anything else.
bool Number(const std::string& word, int& value) {
  try {
    std::size_t used = 0;
    // Base 0 takes decimal, 0x hex, and a leading 0 as octal ("010" is 8); any trailing character
    // fails, so "20x" is rejected.
    value = std::stoi(word, &used, 0);
    return used == word.size();
  } catch (...) {
    return false;
  }
}

}  // namespace

std::string HexText(const Bytes& bytes) { return Hex(bytes.data(), bytes.size()); }

Mks80Sim::Mks80Sim(int unit, SendFn send, LogFn log)
    : mUnit(unit), mSend(std::move(send)), mLog(std::move(log)) {}

bool Mks80Sim::OpenMemory(const std::filesystem::path& file) {
  mMemoryFile = file;
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // With no file, memory is filled with a fixed 7-bit pattern, so dumps repeat from run to run,
    // and the pattern is written out.
    for (int i = 0; i < kMemoryBytes; ++i) mMemory[i] = static_cast<std::uint8_t>((i * 7 + i / 248) & 0x7F);
    Log("memory: made " + file.string());
    return SaveMemory();
  }
  const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The size must match exactly; the log text gives 3968, which is 16 DATs of 248 bytes.
  if (bytes.size() != static_cast<std::size_t>(kMemoryBytes)) {
    Log("error memory file holds " + std::to_string(bytes.size()) + " bytes, not 3968");
    return false;
  }
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] >= 0x80) {
      Log("error memory byte " + std::to_string(i) + " has its eighth bit set");
      return false;
    }
    mMemory[i] = bytes[i];
  }
  Log("memory: read " + file.string());
  return true;
}

bool Mks80Sim::SaveMemory() {
  // With no file opened there is nothing to save, and that counts as success.
  if (mMemoryFile.empty()) return true;
  // Writes a sibling .part file and renames it over the memory file, so a failed write leaves the
  // previous file in place.
  const std::filesystem::path part = mMemoryFile.string() + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(mMemory.data()), kMemoryBytes);
    if (!out) {
      Log("error memory file not written");
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(part, mMemoryFile, ec);
  if (ec) Log("error memory file not written");
  return !ec;
}

void Mks80Sim::Send(const Bytes& m) {
  Log("out " + HexText(m));
  mSend(m);
}

void Mks80Sim::SendShort(std::uint8_t op) {
  // Six bytes: F0 41 op unit 20 F7.
  Send({0xF0, 0x41, op, static_cast<std::uint8_t>(mUnit), kFormat, 0xF7});
}

void Mks80Sim::SendFileHeader(std::uint8_t op) {
  // Thirteen bytes carrying "MKS-80" and a 00, the shape Handshake requires of an incoming WSF or
  // RQF.
  Send({0xF0, 0x41, op, static_cast<std::uint8_t>(mUnit), kFormat, 'M', 'K', 'S', '-', '8', '0', 0x00, 0xF7});
}

void Mks80Sim::SendDat(int index, bool spoil) {
  Bytes m{0xF0, 0x41, kDat, static_cast<std::uint8_t>(mUnit), kFormat};
  // index counts from 0; its block starts at index times 248.
  const std::uint8_t* data = mMemory.data() + index * kDatDataBytes;
  m.insert(m.end(), data, data + kDatDataBytes);
  std::uint8_t sum = Checksum(data, kDatDataBytes);
  // Adds 1 modulo 128, so the host's check fails.
  if (spoil) sum = static_cast<std::uint8_t>((sum + 1) & 0x7F);
  m.push_back(sum);
  m.push_back(0xF7);
  Send(m);
  Log("dump: DAT " + std::to_string(index + 1) + (spoil ? " sent, checksum spoiled" : " sent"));
  // mRepeatDat and mEchoAfter are 1-based DAT numbers; 0 never matches.
  if (index + 1 == mRepeatDat) {  // a merger's double, before any ACK for it
    Send(m);
    Log("dump: DAT " + std::to_string(index + 1) + " sent again");
  }
  // Sends an intact copy of DAT mEchoOf, taken from current memory, right after DAT mEchoAfter.
  if (index + 1 == mEchoAfter && mEchoOf >= 1 && mEchoOf <= kDatCount) {  // a loop's late echo
    Bytes echo{0xF0, 0x41, kDat, static_cast<std::uint8_t>(mUnit), kFormat};
    const std::uint8_t* from = mMemory.data() + (mEchoOf - 1) * kDatDataBytes;
    echo.insert(echo.end(), from, from + kDatDataBytes);
    echo.push_back(Checksum(from, kDatDataBytes));
    echo.push_back(0xF7);
    Send(echo);
    Log("dump: DAT " + std::to_string(mEchoOf) + " echoed after DAT " + std::to_string(index + 1));
  }
}

void Mks80Sim::EndTransfer(const std::string& why) {
  Log("transfer ended: " + why);
  // Counters are left as they were; the next transfer resets the ones it uses.
  mRole = Role::kIdle;
  mResent = false;
}

void Mks80Sim::Receive(const Bytes& m) {
  Log("in " + HexText(m));
  // Six bytes is the shortest message handled, a short handshake.
  if (m.size() < 6 || m[0] != 0xF0 || m[1] != 0x41 || m.back() != 0xF7) {
    Log("error not a Roland exclusive message");
    return;
  }
  if (m[3] != mUnit) {
    Log("ignored unit " + std::to_string(m[3]));
    return;
  }
  // A DAT with format byte 0x01 also passes here; OnDat still accepts only a 255-byte block with a
  // matching checksum.
  if (m[4] != kFormat && !(m[2] == kDat && m[4] == 0x01)) {
    Log("error format type is not 0x20");
    return;
  }
  switch (m[2]) {
    case kIpr:
      ApplyIpr(m);
      break;
    case kApr:
      ApplyApr(m);
      break;
    case kPgr:
      Log("pgr " + HexText(m));
      break;
    case kWsf:
    case kRqf:
    case kDat:
    case kAck:
    case kEof:
    case kErr:
    case kRjc:
      Handshake(m[2], m);
      break;
    default:
      Log("error unknown message kind");
  }
}

void Mks80Sim::ApplyIpr(const Bytes& m) {
  // F0 41 36 0n 20 level group (number value)... F7
  if (m.size() < 10 || m.size() % 2 != 0) {
    Log("error IPR length");
    return;
  }
  const std::uint8_t level = m[5], group = m[6];
  if (group != 1 && group != 2) {
    Log("error IPR group");
    return;
  }
  if (level != kToneLevel && level != kPatchLevel) {
    Log("ignored IPR level " + std::to_string(level));
    return;
  }
  // Stops at the last pair before F7.
  for (std::size_t i = 7; i + 1 < m.size() - 1; i += 2) {
    const std::uint8_t number = m[i], value = m[i + 1];
    // A bad byte stops the loop; pairs before it are already applied.
    if (number >= 0x80 || value >= 0x80) {
      Log("error IPR data byte");
      return;
    }
    const bool tone = level == kToneLevel;
    // An out-of-range number is skipped and the remaining pairs still apply.
    if (number >= (tone ? kToneParams : kPatchParams)) {
      Log("ignored IPR number " + std::to_string(number));
      continue;
    }
    (tone ? mTone[group - 1][number] : mPatch[group - 1][number]) = value;
    Log(std::string("set ") + (tone ? "tone " : "patch ") + std::to_string(group) + " " +
        std::to_string(number) + " " + std::to_string(value));
  }
}

void Mks80Sim::ApplyApr(const Bytes& m) {
  // F0 41 35 0n 20 level group, one value per parameter, F7
  if (m.size() < 8 || (m[6] != 1 && m[6] != 2)) {
    Log("error APR group");
    return;
  }
  const std::uint8_t level = m[5], group = m[6];
  const bool tone = level == kToneLevel;
  if (!tone && level != kPatchLevel) {
    Log("error APR level");
    return;
  }
  const std::size_t count = tone ? kToneParams : kPatchParams;
  // Seven header bytes, one byte per parameter, then F7.
  if (m.size() != count + 8) {
    Log("error APR length");
    return;
  }
  // Every byte is checked before anything is copied, so a bad APR leaves the group unchanged.
  for (std::size_t i = 0; i < count; ++i) {
    if (m[7 + i] >= 0x80) {
      Log("error APR data byte");
      return;
    }
  }
  std::uint8_t* into = tone ? mTone[group - 1].data() : mPatch[group - 1].data();
  std::copy(m.begin() + 7, m.begin() + 7 + static_cast<std::ptrdiff_t>(count), into);
  Log(std::string("apr ") + (tone ? "tone " : "patch ") + std::to_string(group) + " " + Hex(into, count));
}

void Mks80Sim::Handshake(std::uint8_t op, const Bytes& m) {
  const bool fileHeader = op == kWsf || op == kRqf;
  // Bytes 5 to 10 must spell MKS-80.
  if (fileHeader && (m.size() != 13 || std::string(m.begin() + 5, m.begin() + 11) != "MKS-80")) {
    Log("error file name");
    return;
  }
  // The busy flag, or any transfer already under way, answers a new WSF or RQF with RJC.
  if (fileHeader && (mBusy || mRole != Role::kIdle)) {
    Log("busy: RJC");
    SendShort(kRjc);
    return;
  }
  switch (op) {
    // mUnasked false: after the last DAT the unit waits for the host's EOF unless "eof own" was
    // set.
    case kRqf:  // the host asks for the memory: DATs, one per ACK
      mRole = Role::kSending;
      mUnasked = false;
      mResent = false;
      // mSpoilDat is a 1-based DAT number, so 1 spoils the first.
      SendDat(0, mSpoilDat == 1);
      mDatsSent = 1;
      break;
    case kWsf:  // the host announces a file: ready to load
      StartLoad();
      SendShort(kAck);
      break;
    case kAck:
      OnAck();
      break;
    case kDat:
      OnDat(m);
      break;
    case kEof:
      if (mRole == Role::kLoading) {
        // silent-after-acks also leaves the EOF unanswered.
        if (mSilentAfterAcks && mAcksSent >= mSilentAfterAcks) {
          Log("silent: EOF not answered");
          return;
        }
        SendShort(kAck);
        // An incomplete file changes nothing: a memory is all 16 DATs. Some units take the EOF
        // as a complete load all the same and keep the blocks that came.
        const bool whole = mDatsReceived == kDatCount;
        const bool keep = whole || (mEofKeepsPartial && mDatsReceived > 0);
        // mIncoming began as a copy of memory in StartLoad, so keeping a partial file replaces
        // only the blocks that arrived.
        if (keep) mMemory = mIncoming;
        Log("load: done, " + std::to_string(mDatsReceived) + " DATs" +
            (keep && SaveMemory() ? (whole ? ", memory saved" : ", memory saved (partial)")
                                  : ", memory unchanged"));
        mRole = Role::kIdle;
      } else if (mRole == Role::kSending || mRole == Role::kAwaitingFinalAck) {
        // A host EOF in the middle of a dump ends it without a reply.
        EndTransfer("host EOF after " + std::to_string(mDatsSent) + " DATs");
      } else {
        Log("ignored EOF");
      }
      break;
    case kErr:
      OnErr();
      break;
    case kRjc:
      // An RJC while idle is ignored.
      if (mRole != Role::kIdle) EndTransfer("host RJC");
      break;
  }
}

void Mks80Sim::StartLoad() {
  mRole = Role::kLoading;
  // mIncoming starts as the current memory, not empty.
  mDatsReceived = mAcksSent = 0;
  mErrGiven = false;
  mIncoming = mMemory;
}

void Mks80Sim::OnAck() {
  switch (mRole) {
    // The accepted WSF acts as the first ACK of the dump, so DAT 1 goes out at once.
    case Role::kAnnouncing:  // our WSF was accepted
      mRole = Role::kSending;
      mDatsSent = 0;
      [[fallthrough]];
    case Role::kSending:
      mResent = false;
      // Counts DATs sent: with silent-after-dats 3, the ACK for DAT 3 gets no answer.
      if (mSilentAfterDats && mDatsSent >= mSilentAfterDats) {
        Log("silent: after " + std::to_string(mDatsSent) + " DATs");
        return;
      }
      // The held ACK is replayed by the "release" command.
      if (mHoldAfterDats && mDatsSent >= mHoldAfterDats) {
        mHeld = true;
        Log("held: after " + std::to_string(mDatsSent) + " DATs");
        return;
      }
      if (mDatsSent < kDatCount) {
        // mDatsSent + 1 is the number of the DAT about to go out, so spoil-dat 2 spoils the second
        // one.
        SendDat(mDatsSent, mSpoilDat == mDatsSent + 1);
        ++mDatsSent;
      } else if (mOwnEof || mUnasked) {
        Log("dump: all DATs sent, EOF");
        SendShort(kEof);
        mRole = Role::kAwaitingFinalAck;
      } else {
        Log("dump: all DATs sent, awaiting the host's EOF");
      }
      break;
    case Role::kAwaitingFinalAck:
      EndTransfer("final ACK after " + std::to_string(mDatsSent) + " DATs");
      break;
    default:
      Log("ignored ACK");
  }
}

void Mks80Sim::OnDat(const Bytes& m) {
  if (mRole != Role::kLoading) {
    Log("ignored DAT (not loading)");
    return;
  }
  // The DAT is ignored completely and is not counted.
  if (mSilentAfterAcks && mAcksSent >= mSilentAfterAcks) {
    Log("silent: after " + std::to_string(mAcksSent) + " ACKs");
    return;
  }
  // Counted before validation, so rjc-at and err-at refer to this attempt; a DAT answered with ERR
  // is uncounted below.
  const int number = ++mDatsReceived;
  std::string fault;
  if (m.size() != static_cast<std::size_t>(kDatLength)) {
    fault = "length " + std::to_string(m.size());
  } else {
    // The 248 data bytes and the checksum must all be 7-bit.
    for (int i = 0; i < kDatDataBytes + 1 && fault.empty(); ++i) {
      if (m[5 + i] >= 0x80) fault = "eight-bit byte";
    }
    if (fault.empty() && Checksum(m.data() + 5, kDatDataBytes) != m[5 + kDatDataBytes]) fault = "checksum";
  }
  const std::string head = "load: DAT " + std::to_string(number);
  // rjc-at applies only to a sound DAT and comes before err-at.
  if (fault.empty() && number == mRjcAt) {
    Log(head + " RJC");
    SendShort(kRjc);
    EndTransfer("RJC sent");
    return;
  }
  // mErrGiven is set only by an asked ERR, so a faulty DAT does not use it up. With err-at 3, the
  // third DAT gets ERR, the count falls back to 2, and its resend is number 3 again but is
  // accepted.
  if (!fault.empty() || (number == mErrAt && !mErrGiven)) {
    mErrGiven = mErrGiven || fault.empty();
    Log(head + " ERR " + (fault.empty() ? "(asked)" : fault));
    --mDatsReceived;  // the host may send it again
    SendShort(kErr);
    return;
  }
  // Unlike a fault, a surplus DAT keeps its count.
  if (number > kDatCount) {
    Log(head + " ERR (more than 16)");
    SendShort(kErr);
    return;
  }
  std::copy(m.begin() + 5, m.begin() + 5 + kDatDataBytes, mIncoming.begin() + (number - 1) * kDatDataBytes);
  // The block is stored but gets no ACK and is not counted in mAcksSent.
  if (number == mDropAckAt) {
    Log(head + " stored, ACK dropped");
    return;
  }
  Log(head + " ACK");
  ++mAcksSent;
  SendShort(kAck);
}

void Mks80Sim::OnErr() {
  if (mRole != Role::kSending && mRole != Role::kAwaitingFinalAck) {
    Log("ignored ERR");
    return;
  }
  // mResent is cleared by the next ACK, so each DAT can be resent once, without spoiling. A second
  // ERR, or the rjc setting, ends the dump with RJC.
  if (mAfterErr == AfterErr::kResend && !mResent && mRole == Role::kSending && mDatsSent > 0) {
    mResent = true;
    Log("dump: resending DAT " + std::to_string(mDatsSent));
    SendDat(mDatsSent - 1, false);
    return;
  }
  SendShort(kRjc);
  EndTransfer("host ERR, RJC sent");
}

bool Mks80Sim::Command(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  if (words.empty()) return true;
  Log("command " + line);
  const std::string& verb = words[0];
  std::vector<int> n;
  for (std::size_t i = 1; i < words.size(); ++i) {
    int v = 0;
    // Words that do not parse are skipped, so n holds only the numeric arguments; "spoil-dat x"
    // leaves n empty and is rejected.
    if (Number(words[i], v)) n.push_back(v);
  }
  const auto bad = [&] {
    Log("error command " + line);
    return false;
  };
  if (verb == "ipr") {  // ipr LEVEL GROUP NUMBER VALUE: a knob turned on the unit
    if (n.size() != 4) return bad();
    Bytes m{0xF0, 0x41, kIpr, static_cast<std::uint8_t>(mUnit), kFormat};
    // Each value is cut to 7 bits; the message is sent even when the edit buffer is not updated.
    for (const int v : n) m.push_back(static_cast<std::uint8_t>(v & 0x7F));
    m.push_back(0xF7);
    if (n[1] == 1 || n[1] == 2) {
      if (n[0] == kToneLevel && n[2] < kToneParams)
        mTone[n[1] - 1][n[2]] = static_cast<std::uint8_t>(n[3] & 0x7F);
      if (n[0] == kPatchLevel && n[2] < kPatchParams)
        mPatch[n[1] - 1][n[2]] = static_cast<std::uint8_t>(n[3] & 0x7F);
    }
    Send(m);
  } else if (verb == "send") {  // send HEX...: these bytes, as they are
    Bytes m;
    for (std::size_t i = 1; i < words.size(); ++i) {
      char* end = nullptr;
      // Base 16, one byte from 00 to FF per word; the bytes are not checked as a message.
      const long v = std::strtol(words[i].c_str(), &end, 16);
      if (*end || v < 0 || v > 0xFF) return bad();
      m.push_back(static_cast<std::uint8_t>(v));
    }
    if (m.empty()) return bad();
    Send(m);
  } else if (verb == "edit") {
    LogEditBuffer();
  } else if (verb == "dump") {  // an unasked dump: WSF, then DATs one per ACK, then EOF
    if (mRole != Role::kIdle) return bad();
    mRole = Role::kAnnouncing;
    mUnasked = true;
    mDatsSent = 0;
    SendFileHeader(kWsf);
  } else if (verb == "load") {  // asks the host for a file with an RQF and loads what comes
    if (mRole != Role::kIdle) return bad();
    // Loading starts before the RQF goes out, so the first DAT of the reply is accepted.
    StartLoad();
    SendFileHeader(kRqf);
  } else if (verb == "eof" && words.size() == 2 && (words[1] == "own" || words[1] == "host")) {
    mOwnEof = words[1] == "own";
  } else if (verb == "busy" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
    mBusy = words[1] == "on";
  } else if (verb == "eof-keeps-partial" && words.size() == 2 && (words[1] == "on" || words[1] == "off")) {
    mEofKeepsPartial = words[1] == "on";
  } else if (verb == "release" && words.size() == 1) {
    mHoldAfterDats = 0;
    // Clears the hold threshold so it does not hold again, then replays the ACK only while still
    // holding a dump.
    if (mHeld && mRole == Role::kSending) {
      mHeld = false;
      OnAck();  // the ACK it held back
    }
  } else if (verb == "echo-dat" && n.size() == 2 && n[0] >= 0 && n[1] >= 0) {
    mEchoOf = n[0];
    mEchoAfter = n[1];
  } else if (verb == "after-err" && words.size() == 2 && (words[1] == "rjc" || words[1] == "resend")) {
    mAfterErr = words[1] == "rjc" ? AfterErr::kRjc : AfterErr::kResend;
  } else if (n.size() == 1 && n[0] >= 0 &&
             (verb == "silent-after-dats" || verb == "silent-after-acks" || verb == "spoil-dat" ||
              verb == "err-at" || verb == "rjc-at" || verb == "hold-after-dats" || verb == "drop-ack" ||
              verb == "repeat-dat")) {
    // Each of these faults takes effect only when non-zero, so 0 turns it off.
    int& k = verb == "silent-after-dats"   ? mSilentAfterDats
             : verb == "silent-after-acks" ? mSilentAfterAcks
             : verb == "spoil-dat"         ? mSpoilDat
             : verb == "err-at"            ? mErrAt
             : verb == "hold-after-dats"   ? mHoldAfterDats
             : verb == "drop-ack"          ? mDropAckAt
             : verb == "repeat-dat"        ? mRepeatDat
                                           : mRjcAt;
    k = n[0];
  } else if (verb == "faults" && words.size() == 2 && words[1] == "off") {
    // Leaves the "eof own" setting as it is.
    mSilentAfterDats = mSilentAfterAcks = mSpoilDat = mErrAt = mRjcAt = mHoldAfterDats = mDropAckAt =
        mRepeatDat = mEchoOf = mEchoAfter = 0;
    mEofKeepsPartial = false;
    mAfterErr = AfterErr::kRjc;
    mBusy = false;
  } else if (verb == "quit") {
    // Only sets mQuit; nothing here stops the unit.
    mQuit = true;
  } else {
    return bad();
  }
  return true;
}

void Mks80Sim::LogEditBuffer() {
  for (int g = 0; g < 2; ++g)
    Log("edit tone " + std::to_string(g + 1) + " " + Hex(mTone[g].data(), kToneParams));
  for (int g = 0; g < 2; ++g)
    Log("edit patch " + std::to_string(g + 1) + " " + Hex(mPatch[g].data(), kPatchParams));
}

}  // namespace mv7::tools
