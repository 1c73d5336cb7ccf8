// Safe member access on JSON values of unknown shape (page messages, documents, settings).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

// A copy of value[name] when value is an object whose member is an object; else an empty object.
nlohmann::json JsonObjectMember(const nlohmann::json& value, const char* name);
// value[name] when value is an object whose member is a string; else the fallback.
std::string JsonStringMember(const nlohmann::json& value, const char* name, const std::string& fallback);
