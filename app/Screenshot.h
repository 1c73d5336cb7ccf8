// Screenshots of the main window's editor area (`--screenshot PATH`): the window captures its
// editor area at device resolution, this encodes it as an opaque PNG (stb_image_write) and writes
// the file. Every way of failing returns false with a "Screenshot:" log line, so the program can
// exit non-zero when no file was written. Tests: tests/app/Screenshot_test.cpp.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "platform/AppWindow.h"

namespace mv7::app {

// PNG bytes of `image` with every alpha set to 255; false for an empty or inconsistent image.
bool EncodePng(const platform::RgbaImage& image, std::vector<std::uint8_t>& png);

// Captures the editor area of `window` and writes it to `path` as PNG. False (logged) when the
// path is empty, the capture fails or is empty, or the file cannot be written.
bool CaptureWindowToPng(platform::AppWindow& window, const std::filesystem::path& path);

}  // namespace mv7::app
