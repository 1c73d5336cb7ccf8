// Safe reading of JSON of unknown shape (page messages, documents, settings, saved state).
//
// Every JSON text that comes from outside goes through ParseJsonText: it never throws, and it
// refuses a text nested deeper than kMaxJsonDepth, since copying, dumping and destroying a value
// recurse once per level and a text of 100,000 levels would overflow the stack.
// Tests: tests/support/JsonUtil_test.cpp.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

// Deeper than any document, message or state the system writes; shallow enough for any stack.
inline constexpr int kMaxJsonDepth = 64;

// Any thread. Parses `text` (no comments). False with `error` ("not JSON" or "nested too deeply")
// and a discarded `out` when the text is refused.
bool ParseJsonText(std::string_view text, nlohmann::json& out, std::string* error = nullptr);

// A copy of value[name] when value is an object whose member is an object; else an empty object.
nlohmann::json JsonObjectMember(const nlohmann::json& value, const char* name);
// value[name] when value is an object whose member is a string; else the fallback.
std::string JsonStringMember(const nlohmann::json& value, const char* name, const std::string& fallback);
