// Whole-file and JSON-file helpers. Every operation returns true, or false with an English
// error text (fixed prefix + UTF-8 path) that callers pass on unchanged to the page or the log.
// Writes go to a temporary file beside the target that replaces it only once every byte is
// on disk, so a failed write never costs the previous file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

bool ReadFileBytes(const std::filesystem::path& path, std::vector<uint8_t>& out, std::string& error);
bool ReadJsonFile(const std::filesystem::path& path, nlohmann::json& out, std::string& error);
bool WriteFileBytes(const std::filesystem::path& path, const uint8_t* data, std::size_t count,
                    std::string& error);
// Sorted keys, two-space indentation, UTF-8 output, final newline; invalid UTF-8 fails.
bool WriteJsonFile(const std::filesystem::path& path, const nlohmann::json& value, std::string& error);

std::filesystem::path PathFromUtf8(const std::string& utf8);
std::string PathToUtf8(const std::filesystem::path& path);
// UTF-8 to UTF-16, stopping at the first NUL; invalid input gives an empty string.
std::u16string Utf8ToWide(const std::string& utf8);
