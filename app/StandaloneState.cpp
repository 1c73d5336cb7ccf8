#include "app/StandaloneState.h"

#include <cstdint>
#include <system_error>
#include <vector>

#include "support/FileIo.h"
#include "vst3/Vst3StateEnvelope.h"

namespace mv7::app {

bool StandaloneStateBytes(iplug::IPlugAPIBase& plugin, std::vector<std::uint8_t>& bytes, std::string& error) {
  ByteChunk chunk;
  if (!plugin.SaveState(chunk)) {
    error = "the plug-in could not save its state";
    return false;
  }
  bytes = vst3::WrapState(chunk, plugin.VersionNumber());
  return true;
}

bool WriteStandaloneState(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                          std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  return WriteFileBytes(path, bytes.data(), bytes.size(), error);
}

bool SaveStandaloneState(const std::filesystem::path& path, iplug::IPlugAPIBase& plugin, std::string& error) {
  std::vector<std::uint8_t> bytes;
  return StandaloneStateBytes(plugin, bytes, error) && WriteStandaloneState(path, bytes, error);
}

StateLoad LoadStandaloneState(const std::filesystem::path& path, iplug::IPlugAPIBase& plugin,
                              std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return StateLoad::kNoFile;
  // Looked at before it is read: no state is this large, and reading it all would cost the memory.
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  if (!ec && size > vst3::kStateHeaderBytes + vst3::kMaxStatePayloadBytes) {
    error = "the file is larger than any state (" + std::to_string(size) + " bytes)";
    return StateLoad::kRefused;
  }
  std::vector<std::uint8_t> bytes;
  if (!ReadFileBytes(path, bytes, error)) return StateLoad::kRefused;
  ByteChunk payload;
  vst3::StateHeader header;
  if (!vst3::UnwrapState(bytes, payload, header, error)) return StateLoad::kRefused;
  // The plug-in checks the chunk before it applies any of it: a refused one changes nothing.
  if (plugin.LoadState(payload, 0) < 0) {
    error = "the plug-in could not read the " + std::to_string(payload.Size()) + "-byte state";
    return StateLoad::kRefused;
  }
  return StateLoad::kLoaded;
}

}  // namespace mv7::app
