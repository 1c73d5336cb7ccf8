// The standalone program's start and end, over the platform seams, so every path is testable
// without a display: the command line, the single-instance guard (a second start asks the running
// one to come to the front and exits 0), the toolkit start (no display: the program says so and
// exits 1), the host (audio and MIDI started unless --no-io), the main window, the loop, and the
// exit code.
//
// Command line (each argument is one token):
//   --screenshot PATH   save a PNG of the editor area 500 ms after the page's first complete
//                       frame (after a minute without one, as it is; the log says so), then exit:
//                       0 when the file was written, 1 when not; no devices are opened.
//                       "--screenshot" as the last token does nothing.
//   --no-io             no audio or MIDI device is opened.
// Screenshot runs and the diagnostic dumps (MV7_DUMP_SCHEMA_PATH, MV7_DUMP_CURVES_PATH) are
// unattended: they neither claim the single instance nor hand over to a running one, and no
// message box waits for a user.
//
// Exit codes: 0 after a normal run or when another instance was already running; 1 when the
// toolkit cannot start, creating the host or the window throws, the loop fails, or a screenshot
// was asked for and not written. Tests: tests/app/MainProgram_test.cpp (fakes),
// tests/app/Main_test.cpp (the real program under Xvfb).
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/MainWindow.h"
#include "platform/AppWindow.h"
#include "platform/Dialogs.h"
#include "platform/Process.h"
#include "platform/UiLoop.h"

namespace mv7::app {

struct CommandLine {
  std::filesystem::path screenshotPath;  // empty: no screenshot mode
  bool noIo = false;                     // also set by a screenshot path
};

CommandLine ParseCommandLine(const std::vector<std::string>& tokens);

// "Morva-7" for the instrument, "Morva-7-FX" for the effect: the window's title, the
// single-instance name and the settings folder.
std::string_view ProgramName();

struct ProgramServices {
  platform::Process* process = nullptr;
  platform::UiLoop* loop = nullptr;
  platform::Dialogs* dialogs = nullptr;
  // Runs once this process knows it goes on (after the single-instance guard, so a start that
  // hands over touches neither the log nor anything else of the running instance).
  std::function<void()> installCrashHandler;
  // Starts the toolkit; false with a reason when there is no usable display.
  std::function<bool(std::string& reason)> initToolkit;
  // Makes the host and starts it (devices unless the command line says no I/O). May throw.
  std::function<std::unique_ptr<MainWindowHost>(const CommandLine&)> makeHost;
  // Makes the main window (after the toolkit started). May throw.
  std::function<std::unique_ptr<platform::AppWindow>()> makeWindow;
  // Tells the dialogs whether a user is there to answer them.
  std::function<void(bool unattended)> setUnattended;
  // Runs the loop until quitLoop; false when it ended because of an error.
  std::function<bool()> runLoop;
  std::function<void()> quitLoop;
};

// The whole run, from the command line (without the program's name) to the exit code.
int RunProgram(const std::vector<std::string>& tokens, const ProgramServices& services);

}  // namespace mv7::app
