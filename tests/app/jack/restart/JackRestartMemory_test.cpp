// A JACK server stopped and started again fifty times under a running instrument whose stream,
// MIDI input and MIDI output are on it: each time the program comes back with all three, and its
// resident memory stays flat (within 1 MB from the tenth return to the fiftieth): nothing of
// what went with a server is kept.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <unistd.h>

#include <fstream>

#include "common/JackNoteTiming.h"

using mv7::test::JackServer;

namespace {

long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long size = 0, resident = 0;
  statm >> size >> resident;
  return resident * sysconf(_SC_PAGESIZE);
}

// A keyboard with a MIDI output and input of the test's own on the current server. Never closed:
// once its server went, the JACK library frees it at the process's next open.
jack_client_t* OpenKeyboard() {
  jack_client_t* c = jack_client_open("mv7-restart-keys", JackNoStartServer, nullptr);
  if (!c) return nullptr;
  jack_set_process_callback(
      c, [](jack_nframes_t, void*) { return 0; }, nullptr);
  if (!jack_port_register(c, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0) ||
      !jack_port_register(c, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0) || jack_activate(c) != 0)
    return nullptr;
  return c;
}

}  // namespace

TEST(JackRestartMemory, FiftyServerReturnsUnderARunningProgramKeepItsResidentMemoryFlat) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  ASSERT_TRUE(OpenKeyboard());
  mv7::test::PlayingHost program(256, "indev=mv7-restart-keys:out\noutdev=mv7-restart-keys:in\n");
  ASSERT_EQ(program.Start(), "") << jack.ServerLog();
  mv7::app::IPlugAPPHost* host = &program.Host();

  const auto back = [&] {
    return host->Midi().MergedInputNames() == std::vector<std::string>{"mv7-restart-keys:out"} &&
           jack.IsConnected("mv7-restart-keys:out", "Morva-7:midi in") &&
           jack.IsConnected("Morva-7 MIDI out:out", "mv7-restart-keys:in");
  };
  ASSERT_TRUE(back());
  long warm = 0;
  for (int round = 1; round <= 50; ++round) {
    SCOPED_TRACE("return " + std::to_string(round));
    jack.Stop();
    ASSERT_TRUE(mv7::test::WaitUntil(
        [&] {
          host->WatchDevices();
          return host->Midi().Suspended();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5)));
    ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
    ASSERT_TRUE(OpenKeyboard());
    ASSERT_TRUE(mv7::test::WaitUntil(
        [&] {
          host->WatchDevices();
          host->Midi().WatchChosenPorts();
          return back();
        },
        std::chrono::seconds(20), std::chrono::milliseconds(5)));
    if (round == 10) warm = ResidentBytes();
  }
  const long grown = ResidentBytes() - warm;
  EXPECT_LT(grown, 1024 * 1024) << "resident memory grew by " << grown / 1024 << " KB in 40 returns";
}
