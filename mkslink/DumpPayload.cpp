/*
 * Turns a dump file's raw bytes into a payload checked message by message. ReadDumpPayload unpacks
 * a Standard MIDI File into plain F0 ... F7 messages, then walks them so no byte lies outside a
 * message: messages for other devices are left out and named, DAT-shaped ones must parse as DATs,
 * other Roland ones must be handshake messages, and the DAT count is bounded. PrepareDumpPayload
 * adds the full-or-confirmed count rule on top, and FindDatFrames is a looser scan by head alone.
 */
#include "mkslink/DumpPayload.h"

#include <cstdio>
#include <utility>

#include "mkslink/MksCodec.h"
#include "mkslink/MksDumpMidiFile.h"

namespace mv7::mkslink {

std::vector<DatFrameRef> FindDatFrames(const std::uint8_t* bytes, std::size_t size) {
  std::vector<DatFrameRef> frames;
  ForEachSysExMessage(bytes, size, [&](std::size_t offset, std::size_t length) {
    // More than three bytes keeps bytes 1 and 2 inside the message before its F7, so F0 41 42 F7
    // matches but F0 41 F7 does not.
    if (length > 3 && bytes[offset + 1] == kRolandId &&
        bytes[offset + 2] == static_cast<std::uint8_t>(MksHandshakeOp::kDat))
      frames.push_back({offset, length});
  });
  return frames;
}

namespace {

// Why a whole message (F0 ... F7, not a DAT) cannot be in a dump: empty when it is a handshake
// message a dump file may hold.
bool IsHandshakeMessage(const std::uint8_t* m, std::size_t length) {
  // True only for a message that parses and is not a DAT, so a well-formed DAT gives false here
  // just as a damaged message does.
  const MksHandshakeFrame f = ParseHandshakeMessage(m, static_cast<int>(length));
  return f.ok && f.op != static_cast<std::uint8_t>(MksHandshakeOp::kDat);
}

// A DAT by its head: 41 42 within the first five bytes after F0 (a damaged head still counts).
bool LooksLikeDat(const std::uint8_t* m, std::size_t length) {
  // p + 1 < length keeps both read bytes inside the message: a 4-byte message is tried at p 1 and
  // 2 only, a long one at p 1 to 5.
  for (std::size_t p = 1; p <= 5 && p + 1 < length; ++p)
    if (m[p] == kRolandId && m[p + 1] == static_cast<std::uint8_t>(MksHandshakeOp::kDat)) return true;
  return false;
}

std::string At(std::size_t offset) { return " at byte " + std::to_string(offset); }

constexpr std::size_t kNamedLeftOut = 8;  // messages named one by one in what was left out

}  // namespace

// raw is taken by value so the MIDI file's unpacked messages can replace it and the result can be
// moved into out; from there on, error offsets count in the plain messages, and out stays empty on
// every false return.
bool ReadDumpPayload(std::vector<std::uint8_t> raw, DumpPayload& out, std::string& error) {
  out = {};
  if (raw.size() > kMaxDumpBytes) {
    error = "Dump payload is larger than 1 MiB";
    return false;
  }
  std::vector<std::string> leftOut;
  if (IsSmf(raw.data(), raw.size())) {
    SmfSkipped skipped;
    try {
      raw = ReadSmfSysEx(raw.data(), raw.size(), true, &skipped);
    } catch (const SmfError& e) {
      error = std::string("Damaged MIDI file in payload (") + e.what() + ")";
      return false;
    }
    if (skipped.chunks > 0)
      leftOut.push_back(std::to_string(skipped.chunks) + " chunk(s) of the MIDI file that are not tracks");
    if (skipped.channelMessages > 0)
      leftOut.push_back(std::to_string(skipped.channelMessages) + " channel message(s)");
  }
  // Every byte belongs to a whole message: nothing is passed over.
  std::vector<DatFrameRef> frames;
  std::size_t foreign = 0;
  const std::uint8_t* b = raw.data();
  for (std::size_t i = 0; i < raw.size();) {
    if (b[i] != kSysExStart) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", b[i]);
      error =
          "Damaged dump payload: byte " + std::to_string(i) + " (" + hex + ") is outside any SysEx message";
      return false;
    }
    std::size_t end = i + 1;
    while (end < raw.size() && b[end] != kSysExEnd && b[end] != kSysExStart) ++end;
    if (end == raw.size()) {
      error = "Damaged dump payload: the SysEx message" + At(i) + " is cut off by the end";
      return false;
    }
    if (b[end] == kSysExStart) {
      error = "Damaged dump payload: the SysEx message" + At(i) + " has no F7 before the next F0" + At(end);
      return false;
    }
    const std::size_t length = end - i + 1;
    // Left out only when nothing marks it as the unit's: no DAT head, not a DAT's length and not
    // Roland by byte 1; a two-byte F0 F7 is left out too.
    if (!LooksLikeDat(b + i, length) && length != kDatBytes && (length < 3 || b[i + 1] != kRolandId)) {
      // For another maker's device (or every device): no message of the unit's, so no block. (A
      // damaged DAT head, or a DAT's length, still counts as a DAT and refuses the file.)
      if (++foreign <= kNamedLeftOut) {
        char text[96];
        std::snprintf(text, sizeof text, "a SysEx message for another device (ID 0x%02X, %zu bytes)%s",
                      length > 2 ? b[i + 1] : 0, length, At(i).c_str());
        leftOut.push_back(text);
      }
      i = end + 1;
      continue;
    }
    if (LooksLikeDat(b + i, length)) {
      const MksHandshakeFrame f = ParseHandshakeMessage(b + i, static_cast<int>(length));
      if (!f.ok || f.op != static_cast<std::uint8_t>(MksHandshakeOp::kDat)) {
        error = "Damaged DAT frame " + std::to_string(frames.size() + 1) + At(i) + " in payload (" +
                (f.error ? f.error : "not a DAT message") + ")";
        return false;
      }
      frames.push_back({i, length});
    } else if (!IsHandshakeMessage(b + i, length)) {
      error = "Damaged dump payload: the SysEx message" + At(i) + " is not part of an MKS-80 dump";
      return false;
    }
    i = end + 1;
  }
  if (foreign > kNamedLeftOut)
    leftOut.push_back("and " + std::to_string(foreign - kNamedLeftOut) +
                      " more SysEx message(s) for other devices");
  if (frames.empty()) {
    error = kNoDatFrames;
    return false;
  }
  if (frames.size() > static_cast<std::size_t>(kMaxPayloadDats)) {
    error = "Dump payload holds " + std::to_string(frames.size()) + " DAT frames, more than the unit's " +
            std::to_string(kMaxPayloadDats);
    return false;
  }
  out.bytes = std::move(raw);
  out.frames = std::move(frames);
  out.leftOut = std::move(leftOut);
  return true;
}

bool PrepareDumpPayload(std::vector<std::uint8_t> raw, int confirmedPartialDats, DumpPayload& out,
                        std::string& error) {
  if (!ReadDumpPayload(std::move(raw), out, error)) return false;
  const int count = static_cast<int>(out.frames.size());
  // A full kMaxPayloadDats always passes; fewer pass only when they equal the confirmed count: 12
  // DATs with 12 confirmed go out, with 0 they fail naming blocks 1-12. More cannot reach here,
  // since ReadDumpPayload refused them.
  if (count < kMaxPayloadDats && count != confirmedPartialDats) {
    const std::string written = count == 1 ? "block 1" : "blocks 1-" + std::to_string(count);
    error = "Dump payload holds " + std::to_string(count) + " DAT frames, not the unit's " +
            std::to_string(kMaxPayloadDats) + ": it would write " + written +
            " only, and a partial restore was not confirmed";
    out = {};
    return false;
  }
  return true;
}

}  // namespace mv7::mkslink
