// The real MIDI stack queries: this process's RtMidi and JACK library files, the kernel, and a
// JACK server found when the test's own runs, not found when none does, and never started by
// asking.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/JackServer.h"
#include "mkslink/MidiStackProbe.h"
#include "platform/rtmidi/LinuxMidiStack.h"

namespace mv7::platform {
namespace {

using test::JackServer;

TEST(LinuxMidiStack, KernelAndLibrariesOfThisProcess) {
  LinuxMidiStack stack;
  EXPECT_FALSE(stack.KernelRelease().empty());
  EXPECT_EQ(stack.SequencerDevice(), "/dev/snd/seq");
  const std::vector<MidiLibraryFile> libraries = stack.Libraries();
  ASSERT_EQ(libraries.size(), 2u);
  EXPECT_EQ(libraries[0].name, "RtMidi");
  EXPECT_NE(libraries[0].path.filename().string().find("librtmidi.so"), std::string::npos)
      << libraries[0].path;
  EXPECT_FALSE(mkslink::ProbeFileVersion(libraries[0].path).empty()) << libraries[0].path;
  EXPECT_EQ(libraries[1].name, "JACK");
  EXPECT_NE(libraries[1].path.filename().string().find("libjack.so"), std::string::npos) << libraries[1].path;
  EXPECT_FALSE(mkslink::ProbeFileVersion(libraries[1].path).empty()) << libraries[1].path;
}

TEST(LinuxMidiStack, JackIsFoundWhenItsServerRunsAndNeverStarted) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  ::unsetenv("JACK_NO_START_SERVER");  // the probe itself must not start one
  LinuxMidiStack stack;
  std::string server;
  {
    JackServer jack;
    ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
    EXPECT_EQ(stack.AskJackServer(server), JackAnswer::kAnswers);
    EXPECT_EQ(server, jack.Name());
    jack.Stop();
    EXPECT_EQ(stack.AskJackServer(server), JackAnswer::kNoServer);
    EXPECT_EQ(server, jack.Name());
    // Had the question started a server, this one would answer.
    EXPECT_EQ(stack.AskJackServer(server), JackAnswer::kNoServer);
  }
}

}  // namespace
}  // namespace mv7::platform
