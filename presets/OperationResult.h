// The reply object of every preset action: {"operation", "status", "message" when not empty},
// to which each operation adds its own fields. Any thread.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace mv7::presets {

inline constexpr const char* kStatusOk = "ok";
inline constexpr const char* kStatusError = "error";
inline constexpr const char* kStatusCancelled = "cancelled";

nlohmann::json MakeOperationResult(const std::string& operation, const std::string& status,
                                   const std::string& message = {});

}  // namespace mv7::presets
