#include "support/JsonUtil.h"

nlohmann::json JsonObjectMember(const nlohmann::json& value, const char* name) {
  if (value.is_object()) {
    auto it = value.find(name);
    if (it != value.end() && it->is_object()) return *it;
  }
  return nlohmann::json::object();
}

std::string JsonStringMember(const nlohmann::json& value, const char* name, const std::string& fallback) {
  if (value.is_object()) {
    auto it = value.find(name);
    if (it != value.end() && it->is_string()) return it->get<std::string>();
  }
  return fallback;
}
