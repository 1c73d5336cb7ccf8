// A WAV file written here: 16-bit PCM, two channels, the render's rate, samples rounded and held
// to full scale. Owner's thread. Tests: tests/tools/factory-check/patches/Report_test.cpp.
#pragma once

#include <filesystem>
#include <string>

#include "tools/factory-check/Render.h"

namespace mv7::factorycheck {

// The first `seconds` of the render (all of it when shorter). False with `error` on failure.
bool WriteWav(const std::filesystem::path& file, const Render& render, double seconds, std::string& error);

}  // namespace mv7::factorycheck
