// The services the module gives its plug-ins beside the editor: dialogs that cancel, and a
// desktop and web views that do nothing, when no editor program can serve them; and MIDI ports that reach the
// MIDI system only when first asked for and fail cleanly without one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/ProgramRun.h"
#include "support/Logger.h"
#include "vst3/LazyMidiPorts.h"
#include "vst3/RemoteEditor.h"

namespace mv7::test {
namespace {

std::string LogText() { return ReadText(Logger::TempFolder() + "/morva7.log"); }

TEST(ModuleServices, WithNoEditorAChooserIsCancelledABoxLoggedAndTheDesktopDoesNothing) {
  vst3::RemoteEditor dialogs;
  platform::FileDialogRequest request;
  request.kind = platform::FileDialogKind::kSaveFile;
  request.title = "Save MIDI map";
  std::filesystem::path chosen = "/untouched";
  EXPECT_FALSE(dialogs.ShowFileDialog(request, chosen));
  EXPECT_EQ(chosen, "/untouched");
  dialogs.ShowMessage("Error", "The file could not be read", platform::MessageIcon::kError);
  const std::string log = LogText();
  EXPECT_NE(log.find("Dialogs: file chooser \"Save MIDI map\" cancelled: no editor to show it in"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Dialogs: Error: The file could not be read (no editor to show it in)"),
            std::string::npos)
      << log;

  vst3::RemoteEditor& desktop = dialogs;
  EXPECT_FALSE(desktop.OpenUri("https://example.org/"));
  EXPECT_FALSE(desktop.SetClipboardText("text"));
  EXPECT_FALSE(desktop.PostKey(&desktop, platform::ForwardedKey{65}));
  int reads = 0;
  desktop.ReadClipboardText([&](bool ok, const std::string& text) {
    ++reads;
    EXPECT_FALSE(ok);
    EXPECT_EQ(text, "");
  });
  EXPECT_EQ(reads, 1) << "answered at once";
}

TEST(ModuleServices, MidiPortsReachNoSystemUntilAPortIsAskedForAndFailCleanlyWithoutOne) {
  // No ALSA sequencer is asked for and no JACK server of this name runs or is started.
  ::setenv("MV7_MIDI_API", "jack", 1);
  ::setenv("JACK_NO_START_SERVER", "1", 1);
  ::setenv("JACK_DEFAULT_SERVER", ("mv7-none-" + std::to_string(::getpid())).c_str(), 1);
  vst3::LazyMidiPorts ports;
  std::string error;
  std::unique_ptr<platform::MidiIn> in = ports.CreateInput("Morva-7 Link", 64, error);
  std::unique_ptr<platform::MidiOut> out = ports.CreateOutput("Morva-7 Link", error);
  ASSERT_TRUE(in && out);
  // What a plug-in does when it is made: no MIDI system is reached by it.
  in->IgnoreTypes(false, true, true);
  std::vector<std::uint8_t> message;
  EXPECT_FALSE(in->GetMessage(message, error));
  const std::uint8_t note[] = {0x90, 60, 100};
  EXPECT_FALSE(out->Send(note, sizeof note));
  EXPECT_FALSE(in->IsPortOpen());
  EXPECT_TRUE(out->ClosePort(error));
  EXPECT_FALSE(ports.Started());

  // Asked for a port, it is reached, and without a server there is none to open.
  for (platform::MidiPortList* list :
       {static_cast<platform::MidiPortList*>(in.get()), static_cast<platform::MidiPortList*>(out.get())}) {
    EXPECT_EQ(list->PortCount(), 0u);
    error.clear();
    EXPECT_FALSE(list->OpenPort(0, "link", error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(list->IsPortOpen());
  }
  EXPECT_TRUE(ports.Started());
  EXPECT_FALSE(out->Send(note, sizeof note)) << "nothing open";
}

}  // namespace
}  // namespace mv7::test
