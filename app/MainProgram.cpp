#include "app/MainProgram.h"

#include <cstdio>
#include <exception>

#include "app/StandaloneSettings.h"
#include "plugin/BuildSettings.h"
#include "support/FileIo.h"
#include "support/Logger.h"

namespace mv7::app {

CommandLine ParseCommandLine(const std::vector<std::string>& tokens) {
  CommandLine line;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i] == "--screenshot") {
      if (i + 1 < tokens.size()) line.screenshotPath = PathFromUtf8(tokens[++i]);
    } else if (tokens[i] == "--no-io") {
      line.noIo = true;
    }
  }
  if (!line.screenshotPath.empty()) line.noIo = true;
  return line;
}

std::string_view ProgramName() {
  return mv7::plugin::kEffectBuild ? kEffectProductFolder : kInstrumentProductFolder;
}

namespace {

void Say(const char* what) {
  std::fprintf(stderr, "%s: %s\n", std::string(ProgramName()).c_str(), what);
  Logger::Instance().Log("Main: %s", what);
}

}  // namespace

int RunProgram(const std::vector<std::string>& tokens, const ProgramServices& services) {
  const CommandLine line = ParseCommandLine(tokens);
  const bool dumpMode =
      services.process->GetEnv("MV7_DUMP_SCHEMA_PATH") || services.process->GetEnv("MV7_DUMP_CURVES_PATH");
  const bool unattended = !line.screenshotPath.empty() || dumpMode;
  if (services.setUnattended) services.setUnattended(unattended);

  MainWindow* current = nullptr;
  if (!unattended) {
    const auto claim = services.process->ClaimSingleInstance(ProgramName(), [&current] {
      if (current) current->BringToFront();
    });
    if (claim == platform::InstanceClaim::kAnotherRunning) return 0;
  }
  if (services.installCrashHandler) services.installCrashHandler();

  // The dumps need no window: the plug-in writes them while it is made, and ends the process.
  auto startToolkit = [&]() {
    std::string reason;
    if (services.initToolkit(reason)) return true;
    Say(("no display available, cannot open the main window (" + reason + ")").c_str());
    return false;
  };
  if (!dumpMode && !startToolkit()) return 1;

  int exitCode = 0;
  try {
    std::unique_ptr<MainWindowHost> host = services.makeHost(line);
    if (dumpMode && !startToolkit()) return 1;
    std::unique_ptr<platform::AppWindow> window = services.makeWindow();
    bool loopOk = true;
    {
      MainWindow main(*window, *services.dialogs, *services.loop, *host, line.screenshotPath,
                      [&] { services.quitLoop(); });
      current = &main;
      main.Open();
      if (main.IsOpen()) loopOk = services.runLoop();
      current = nullptr;
      main.Close();  // when the loop ended without the window closing (an error)
      if (!line.screenshotPath.empty() && !main.ScreenshotWritten().value_or(false)) {
        Say(("the screenshot was not written to " + PathToUtf8(line.screenshotPath)).c_str());
        exitCode = 1;
      }
    }
    if (!loopOk) exitCode = 1;
    // The host stops audio and MIDI and deletes the plug-in before the window goes.
    host.reset();
    window.reset();
  } catch (const std::exception& e) {
    Say((std::string("exception at start-up or in the loop: ") + e.what()).c_str());
    exitCode = 1;
  }
  services.process->ReleaseSingleInstance();
  return exitCode;
}

}  // namespace mv7::app
