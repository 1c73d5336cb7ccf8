#include "support/JsonUtil.h"

bool ParseJsonText(std::string_view text, nlohmann::json& out, std::string* error) {
  bool tooDeep = false;
  // The parser keeps its own stack (no recursion); dropping every container below the limit
  // keeps the value it builds shallow, so nothing later recurses deeply.
  const nlohmann::json::parser_callback_t limit = [&tooDeep](int depth, nlohmann::json::parse_event_t event,
                                                             nlohmann::json&) {
    if ((event == nlohmann::json::parse_event_t::object_start ||
         event == nlohmann::json::parse_event_t::array_start) &&
        depth >= kMaxJsonDepth) {
      tooDeep = true;
      return false;
    }
    return true;
  };
  out = nlohmann::json::parse(text.begin(), text.end(), limit, /*allow_exceptions=*/false,
                              /*ignore_comments=*/false);
  if (tooDeep) {
    out = nlohmann::json(nlohmann::json::value_t::discarded);
    if (error) *error = "nested too deeply";
    return false;
  }
  if (out.is_discarded()) {
    if (error) *error = "not JSON";
    return false;
  }
  return true;
}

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
