#include "presets/FactoryPresetsState.h"

#include <system_error>

#include "support/FileIo.h"
#include "support/Folders.h"

namespace mv7::presets {

std::filesystem::path FactoryPresetsStatePath() { return GetSettingsFolder() / kFactoryStateFile; }

nlohmann::json LoadFactoryPresetsState(const std::filesystem::path& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // Only a regular file (or a link to one) is read: reading a folder would throw.
  if (ec || !std::filesystem::is_regular_file(status)) return nlohmann::json::object();
  nlohmann::json value;
  std::string error;
  if (!ReadJsonFile(path, value, error) || !value.is_object()) return nlohmann::json::object();
  return value;
}

bool SaveFactoryPresetsState(const std::filesystem::path& path, const nlohmann::json& state,
                             std::string& error) {
  return WriteJsonFile(path, state, error);
}

}  // namespace mv7::presets
