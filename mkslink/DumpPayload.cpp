#include "mkslink/DumpPayload.h"

#include <utility>

#include "mkslink/MksCodec.h"
#include "mkslink/MksDumpMidiFile.h"

namespace mv7::mkslink {

std::vector<DatFrameRef> FindDatFrames(const std::uint8_t* bytes, std::size_t size) {
  std::vector<DatFrameRef> frames;
  ForEachSysExMessage(bytes, size, [&](std::size_t offset, std::size_t length) {
    if (length > 3 && bytes[offset + 1] == kRolandId &&
        bytes[offset + 2] == static_cast<std::uint8_t>(MksHandshakeOp::kDat))
      frames.push_back({offset, length});
  });
  return frames;
}

bool PrepareDumpPayload(std::vector<std::uint8_t> raw, DumpPayload& out, std::string& error) {
  out = {};
  if (raw.size() > kMaxDumpBytes) {
    error = "Dump payload is larger than 1 MiB";
    return false;
  }
  if (IsSmf(raw.data(), raw.size())) {
    try {
      raw = ReadSmfSysEx(raw.data(), raw.size());
    } catch (const SmfError& e) {
      error = std::string("Damaged MIDI file in payload (") + e.what() + ")";
      return false;
    }
  }
  std::vector<DatFrameRef> frames = FindDatFrames(raw.data(), raw.size());
  if (frames.empty()) {
    error = kNoDatFrames;
    return false;
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const MksHandshakeFrame f =
        ParseHandshakeMessage(raw.data() + frames[i].offset, static_cast<int>(frames[i].length));
    if (!f.ok) {
      error = "Damaged DAT frame " + std::to_string(i + 1) + " in payload (" +
              (f.error ? f.error : "not a DAT message") + ")";
      return false;
    }
  }
  out.bytes = std::move(raw);
  out.frames = std::move(frames);
  return true;
}

}  // namespace mv7::mkslink
