// The standalone program's entry: the real seams (GTK window and dialogs, the WebKitGTK view, the
// GIO desktop, the GLib loop, the lock file and socket of the single instance, RtAudio and RtMidi)
// put together for RunProgram.
#include <memory>
#include <string>
#include <vector>

#include "app/AppHost.h"
#include "app/CrashHandler.h"
#include "app/MainHost.h"
#include "app/MainProgram.h"
#include "platform/ProcessPosix.h"
#include "platform/glib/GlibUiLoop.h"
#include "platform/gtk/GioDesktop.h"
#include "platform/gtk/GtkAppWindow.h"
#include "platform/gtk/GtkDialogs.h"
#include "platform/gtk/GtkToolkit.h"
#include "platform/rtaudio/RtAudioDevices.h"
#include "platform/rtmidi/LinuxMidiStack.h"
#include "platform/rtmidi/RtMidiPorts.h"
#include "platform/webkit/SoftwareGraphics.h"
#include "platform/webkit/WebKitView.h"
#include "plugin/BuildSettings.h"
#include "support/FileIo.h"
#include "support/Folders.h"
#include "support/Logger.h"
#include "support/StartupClock.h"

int main(int argc, char** argv) {
  // Each program a log of its own: the two run side by side.
  Logger::Instance().SetName(mv7::plugin::kInstrumentBuild ? "morva7" : "morva7-fx");
  // And a folder of its own: the effect program's page, preferences and state stay out of the
  // instrument's (settings.ini already follows ProgramName()).
  SetProductFolder(mv7::app::ProgramName());
  // The time before this line is the loader's and the static constructors'.
  mv7::LogStartupStep("main entered");
  // The audio libraries' probes (no JACK server, no sound card) are the log's business.
  mv7::platform::SendAudioLibraryMessagesToLog();
  const std::vector<std::string> tokens(argv + 1, argv + argc);

  mv7::platform::GlibUiLoop loop;  // the default context, which GTK runs
  mv7::platform::ProcessPosix process(loop);
  mv7::platform::GtkDialogs dialogs;
  mv7::platform::WebKitViewFactory webViews;
  mv7::platform::GioDesktop desktop;
  std::unique_ptr<mv7::platform::RtMidiPorts> midi;
  mv7::platform::LinuxMidiStack midiStack;

  mv7::app::ProgramServices services;
  services.process = &process;
  services.loop = &loop;
  services.dialogs = &dialogs;
  services.installCrashHandler = [] { mv7::app::InstallCrashHandler(); };
  services.initToolkit = [](std::string& reason) {
    mv7::platform::PrepareGraphics(mv7::platform::ProcessWebViewRendering());
    if (!mv7::platform::StartGtk(reason)) return false;
    mv7::LogStartupStep("toolkit up");
    mv7::platform::QuitGtkLoopOnTerminationSignals();
    return true;
  };
  services.setUnattended = [&dialogs](bool unattended) { dialogs.SetUnattended(unattended); };
  services.makeHost = [&](const mv7::app::CommandLine& line) -> std::unique_ptr<mv7::app::MainWindowHost> {
    mv7::app::AppServices app;
    app.uiLoop = &loop;
    app.makeAudio = mv7::platform::MakeRtAudioDevices;
    app.jackAnswers = [] {
      const auto jack = mv7::platform::MakeRtAudioDevices(mv7::platform::kAudioDriverJack);
      return jack && jack->Unavailable().empty();
    };
    if (!line.noIo) {
      midi = std::make_unique<mv7::platform::RtMidiPorts>();
      app.midi = midi.get();
    }
    app.midiStack = &midiStack;
    app.dialogs = &dialogs;
    app.webViews = &webViews;
    app.desktop = &desktop;
    mv7::app::IPlugAPPHost* host = mv7::app::IPlugAPPHost::Create(app);
    mv7::LogStartupStep("instrument made");
    // From here the adapter owns the host's end, also when the start-up throws.
    auto main = std::make_unique<mv7::app::MainHost>(
        *host, std::vector<mv7::app::AudioDriverChoice>{
                   {mv7::platform::RtAudioDriverName(mv7::platform::kAudioDriverDesktop), false, false},
                   {mv7::platform::RtAudioDriverName(mv7::platform::kAudioDriverJack), true, false}});
    host->SetNoIO(line.noIo);
    host->SetScreenshotPath(PathToUtf8(line.screenshotPath));
    host->LoadSettings();
    // The player's work comes back as it was left; a screenshot shows the Init patch.
    if (line.screenshotPath.empty()) host->LoadProgramState();
    return main;  // its devices open once the page has drawn (MainWindow)
  };
  services.makeWindow = [&dialogs]() -> std::unique_ptr<mv7::platform::AppWindow> {
    auto window = std::make_unique<mv7::platform::GtkAppWindow>(std::string(mv7::app::ProgramName()));
    dialogs.SetParent(window->Window());
    return window;
  };
  services.runLoop = [] { return mv7::platform::RunGtkLoop(); };
  services.quitLoop = [] { mv7::platform::QuitGtkLoop(); };

  const int code = mv7::app::RunProgram(tokens, services);
  dialogs.SetParent(nullptr);
  return code;
}
