/*
 * Builds the reply to a preset action: "operation" and "status", plus "message" only when it is
 * non-empty, for callers to extend.
 */
#include "presets/OperationResult.h"

namespace mv7::presets {

nlohmann::json MakeOperationResult(const std::string& operation, const std::string& status,
                                   const std::string& message) {
  nlohmann::json result = {{"operation", operation}, {"status", status}};
  if (!message.empty()) result["message"] = message;
  return result;
}

}  // namespace mv7::presets
