/*
 * Converts between a received bulk dump and a Standard MIDI File. BuildDumpSmf wraps each complete
 * SysEx message of the dump as a track event. It frames them with a WSF and an EOF built for the
 * unit of the first DAT, then writes the header and the single track chunk. ReadSmfSysEx goes the
 * other way: a Cursor bounds every read of the file and of each track chunk, ReadTrack collects
 * each track's SysEx messages with their tick times, and all tracks' messages are merged by time
 * into one flat byte stream. A malformed length or status ends the read with an SmfError naming
 * the byte offset.
 */
#include "mkslink/MksDumpMidiFile.h"

#include <algorithm>
#include <array>
#include <string>

#include "mkslink/DumpPayload.h"
#include "mkslink/MksCodec.h"

namespace mv7::mkslink {

namespace {

constexpr std::array<std::uint8_t, 4> kHeaderId = {'M', 'T', 'h', 'd'};
constexpr std::array<std::uint8_t, 4> kTrackId = {'M', 'T', 'r', 'k'};
constexpr std::uint8_t kMeta = 0xFF;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;

// Writes the delta time, F0, then the length of everything after the F0 followed by those bytes,
// which is how a file stores a complete message: the 13 bytes F0 ... F7 of a WSF become delta, F0,
// 0C and the twelve bytes from the second on. Byte 0 of message is never copied; F0 is written in
// its place.
void AppendSysExEvent(std::vector<std::uint8_t>& track, std::uint32_t delta, const std::uint8_t* message,
                      std::size_t size) {
  WriteVarLen(track, delta);
  track.push_back(kSysExStart);
  WriteVarLen(track, static_cast<std::uint32_t>(size - 1));
  track.insert(track.end(), message + 1, message + size);
}

// Walks one chunk's bytes; every read is checked against the chunk's end.
class Cursor {
 public:
  Cursor(const std::uint8_t* bytes, std::size_t size) : mBytes(bytes), mSize(size) {}
  bool AtEnd() const { return mAt >= mSize; }
  std::size_t Left() const { return mSize - mAt; }
  std::size_t Offset() const { return mAt; }
  // Consumes one byte, or throws at the end, so callers never compare against the size themselves.
  std::uint8_t Byte(const char* what) {
    if (AtEnd()) Fail(std::string(what) + " runs past the end of its data");
    return mBytes[mAt++];
  }
  std::uint8_t Peek() const { return mBytes[mAt]; }
  // Reads seven bits per byte, most significant first, stopping at the first byte with bit 7
  // clear: 81 40 gives (1 << 7) | 0x40 = 192. Four bytes that all have bit 7 set throw, so a value
  // never exceeds 28 bits.
  std::uint32_t VarLen(const char* what) {
    std::uint32_t value = 0;
    for (int i = 0; i < kSmfMaxVarLenBytes; ++i) {
      const std::uint8_t b = Byte(what);
      value = (value << 7) | (b & 0x7Fu);
      if ((b & 0x80u) == 0) return value;
    }
    Fail(std::string(what) + " is a variable-length number longer than 4 bytes");
  }
  std::uint32_t BigEndian32(const char* what) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte(what);
    return value;
  }
  // The next `length` bytes; throws when fewer are left.
  const std::uint8_t* Take(std::size_t length, const char* what) {
    // Compares with what is left rather than adding to mAt, so a huge length read from the file
    // cannot wrap the offset.
    if (length > Left()) {
      Fail(std::string(what) + " length " + std::to_string(length) + " runs past the end of its data (" +
           std::to_string(Left()) + " bytes left)");
    }
    const std::uint8_t* p = mBytes + mAt;
    mAt += length;
    return p;
  }
  // The offset is counted from the start of this cursor's bytes, which for a track is the chunk's
  // body, not the file.
  [[noreturn]] void Fail(const std::string& text) const {
    throw SmfError(text + " at byte " + std::to_string(mAt));
  }

 private:
  const std::uint8_t* mBytes;
  std::size_t mSize;
  // Offset of the next byte; Byte and Take check before advancing, so it never passes mSize.
  std::size_t mAt = 0;
};

// One SysEx message of a track: where it starts in time, and its bytes (F0 ... F7).
struct TimedMessage {
  std::uint64_t time = 0;  // ticks from the track's start, at the message's F0 event
  std::vector<std::uint8_t> bytes;
};

// Reads one track chunk's events in order and appends its SysEx messages to out with their
// absolute tick times. Channel messages are only counted in skipped. Meta events are passed over,
// except that End of Track stops the read and leaves any bytes after it unread.
void ReadTrack(Cursor track, std::vector<TimedMessage>& out, bool strict, SmfSkipped& skipped) {
  std::uint8_t running = 0;  // the last channel status, for running status
  bool open = false;         // a SysEx message waiting for its continuation
  std::uint64_t time = 0;
  while (!track.AtEnd()) {
    time += track.VarLen("event delta time");
    std::uint8_t status = track.Byte("event");
    // A data byte where a status should be: running status repeats the last channel status, and
    // this byte is already its first data byte, so program change (Cx) and channel pressure (Dx)
    // need no more and the others need one more.
    if (status < 0x80) {
      if (running == 0) track.Fail("data byte without a running status");
      status = running;
      const int extra = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 0 : 1;
      track.Take(static_cast<std::size_t>(extra), "channel message");
      ++skipped.channelMessages;
      continue;
    }
    if (status == kMeta) {
      const std::uint8_t type = track.Byte("meta event type");
      track.Take(track.VarLen("meta event length"), "meta event");
      if (type == kMetaEndOfTrack) break;
      continue;
    }
    // An F0 event starts a message; an F7 event either continues the open one or, with none open,
    // carries raw bytes. Both clear running status.
    if (status == kSysExStart || status == kSysExEnd) {
      running = 0;
      const std::uint32_t length = track.VarLen("SysEx length");
      const std::uint8_t* data = track.Take(length, "SysEx event");
      if (status == kSysExStart) {
        // A new F0 while one is still open means the previous message never got its F7.
        if (open && strict) track.Fail("SysEx message without its F7 before the next one");
        if (open) out.pop_back();  // an unfinished message is dropped whole
        out.push_back({time, {kSysExStart}});
        open = true;
      } else if (!open) {
        // An escape: raw bytes, kept only when they are a message of their own.
        if (length >= 2 && data[0] == kSysExStart && data[length - 1] == kSysExEnd)
          out.push_back({time, {data, data + length}});
        continue;
      }
      // The F0 event's bytes and each continuation's are appended to the last message, which
      // closes once a packet ends with F7, so a message sent as an F0 event plus F7 continuation
      // events comes out joined as one.
      out.back().bytes.insert(out.back().bytes.end(), data, data + length);
      if (length > 0 && data[length - 1] == kSysExEnd) open = false;
      continue;
    }
    // What reaches here is 0x80..0xEF, a channel status; F1..FE cannot appear in a file, and FF,
    // F0 and F7 were handled above.
    if (status > 0xF0) track.Fail("status byte a MIDI file cannot hold");
    running = status;
    const int dataBytes = (status & 0xF0) == 0xC0 || (status & 0xF0) == 0xD0 ? 1 : 2;
    track.Take(static_cast<std::size_t>(dataBytes), "channel message");
    ++skipped.channelMessages;
  }
  // A message still open at the track's end, or at End of Track, is dropped, or throws when
  // strict.
  if (open && strict) track.Fail("SysEx message without its F7 at the end of its track");
  if (open) out.pop_back();
}

}  // namespace

// Collects the 7-bit groups least significant first, then writes them in reverse with bit 7 set on
// all but the last: 192 gives groups 40, 01 and the output 81 40; 0 gives a single 00. Five groups
// cover any 32-bit value.
void WriteVarLen(std::vector<std::uint8_t>& out, std::uint32_t value) {
  std::uint8_t groups[5];
  int n = 0;
  do {
    groups[n++] = static_cast<std::uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (n > 1) out.push_back(static_cast<std::uint8_t>(groups[--n] | 0x80));
  out.push_back(groups[0]);
}

void WriteBigEndian32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The dump's messages go first into a separate buffer, each 192 ticks after the previous one, so
// the unit of the first DAT is known before the WSF that leads the track is built.
std::vector<std::uint8_t> BuildDumpSmf(const std::uint8_t* bytes, std::size_t size, int datCount) {
  if (!bytes || size == 0 || datCount < 1) return {};
  std::vector<std::uint8_t> events;
  bool unitSeen = false;
  int unit = 0;
  // A DAT is recognised by the Roland id at byte 1 and the DAT opcode at byte 2; the unit is the
  // low four bits of byte 3, taken from the first such message only.
  ForEachSysExMessage(bytes, size, [&](std::size_t i, std::size_t length) {
    if (!unitSeen && length >= 5 && bytes[i + 1] == kRolandId &&
        bytes[i + 2] == static_cast<std::uint8_t>(MksHandshakeOp::kDat)) {
      unit = bytes[i + 3] & 0x0F;
      unitSeen = true;
    }
    AppendSysExEvent(events, kSmfDatDelta, bytes + i, length);
  });
  if (events.empty()) return {};

  // Set Tempo meta event at tick 0: FF 51 03 followed by the tempo's three bytes, 500000 giving 07
  // A1 20.
  std::vector<std::uint8_t> track = {0x00, kMeta, kMetaTempo, 0x03};
  for (int shift = 16; shift >= 0; shift -= 8) track.push_back(static_cast<std::uint8_t>(kSmfTempo >> shift));
  std::uint8_t message[kFileMessageBytes];
  // The WSF sits at tick 0; the same buffer is then reused for the EOF, which follows 192 ticks
  // after the dump's last message.
  AppendSysExEvent(track, 0, message, static_cast<std::size_t>(BuildWsf(unit, message, sizeof message)));
  track.insert(track.end(), events.begin(), events.end());
  AppendSysExEvent(track, kSmfDatDelta, message,
                   static_cast<std::size_t>(BuildEof(unit, message, sizeof message)));
  track.insert(track.end(), {0x00, kMeta, kMetaEndOfTrack, 0x00});

  // Header chunk: MThd, length 6, format 0, one track, division 480 as 01 E0; then the MTrk tag
  // and the track's length.
  std::vector<std::uint8_t> file(kHeaderId.begin(), kHeaderId.end());
  WriteBigEndian32(file, 6);
  file.insert(file.end(), {0x00, 0x00, 0x00, 0x01, kSmfDivision >> 8, kSmfDivision & 0xFF});
  file.insert(file.end(), kTrackId.begin(), kTrackId.end());
  WriteBigEndian32(file, static_cast<std::uint32_t>(track.size()));
  file.insert(file.end(), track.begin(), track.end());
  return file;
}

// Checks only the four-byte MThd tag, not the header's length or contents.
bool IsSmf(const std::uint8_t* bytes, std::size_t size) noexcept {
  return bytes && size >= kHeaderId.size() && std::equal(kHeaderId.begin(), kHeaderId.end(), bytes);
}

std::vector<std::uint8_t> ReadSmfSysEx(const std::uint8_t* bytes, std::size_t size, bool strict,
                                       SmfSkipped* skipped) {
  SmfSkipped passed;
  if (!IsSmf(bytes, size)) throw SmfError("not a MIDI file (no MThd header)");
  Cursor file(bytes, size);
  // Passes the MThd tag that IsSmf already checked.
  file.Take(4, "chunk type");
  const std::uint32_t headerLength = file.BigEndian32("chunk length");
  const std::uint8_t* header = file.Take(headerLength, "header chunk");
  // The check follows the Take, so a length past the file's end throws first; a header longer than
  // 6 bytes is accepted and its extra bytes are ignored.
  if (headerLength < 6) file.Fail("header chunk shorter than 6 bytes");
  const int format = header[0] << 8 | header[1];
  const int tracks = header[2] << 8 | header[3];
  // Every track the header promises, each read on its own clock; what follows them is not read.
  std::vector<TimedMessage> messages;
  // t counts only MTrk chunks; a chunk of another type steps it back, so it does not use up a
  // promised track.
  for (int t = 0; t < tracks; ++t) {
    if (file.AtEnd()) {
      file.Fail("the file ends after " + std::to_string(t) + " of the " + std::to_string(tracks) +
                " tracks its header promises,");
    }
    const std::uint8_t* id = file.Take(4, "chunk type");
    const std::uint32_t length = file.BigEndian32("chunk length");
    const std::uint8_t* body = file.Take(length, "chunk");
    if (!std::equal(kTrackId.begin(), kTrackId.end(), id)) {
      // Another kind of chunk: skipped, and it is none of the promised tracks.
      ++passed.chunks;
      --t;
      continue;
    }
    std::vector<TimedMessage> track;
    // Each track gets its own Cursor, so its errors report offsets inside the chunk body, and its
    // times start at 0.
    ReadTrack(Cursor(body, length), track, strict, passed);
    for (TimedMessage& m : track) {
      // Tracks of a format-2 file are separate sequences, one after another.
      if (format == 2) m.time = 0;
      messages.push_back(std::move(m));
    }
  }
  // The tracks of a file play together: their messages come in time order, ties in track order
  // (a stable sort of messages collected track by track). A format-2 file keeps track order.
  std::stable_sort(messages.begin(), messages.end(),
                   [](const TimedMessage& a, const TimedMessage& b) { return a.time < b.time; });
  // The messages are concatenated back to back, with no times or separators.
  std::vector<std::uint8_t> out;
  for (const TimedMessage& m : messages) out.insert(out.end(), m.bytes.begin(), m.bytes.end());
  // skipped is written only when the read succeeds; a throw leaves it untouched.
  if (skipped) *skipped = passed;
  return out;
}

}  // namespace mv7::mkslink
