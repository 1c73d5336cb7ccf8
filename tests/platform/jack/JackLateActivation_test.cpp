// A server whose cycle runs late when a client is activated (a busy machine) answers that the
// activation failed, although the client is in its graph: it waits only some periods for the
// graph to switch. Played here by a client of the test's own whose process call sleeps 400 ms,
// which the synchronous server waits for: a MIDI port opened meanwhile opens and carries notes
// once the cycle is back, and the server takes new clients afterwards (a client closed at that
// moment could leave its graph waiting for it for good).
#include <gtest/gtest.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "common/ChildProcess.h"
#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "platform/jack/JackMidiClients.h"

using mv7::platform::JackMidiPort;
using mv7::test::JackServer;

namespace {

std::atomic<bool> gSleepOnce{false};
std::atomic<bool> gSleeping{false};

int SlowOnce(jack_nframes_t, void*) {
  if (gSleepOnce.exchange(false)) {
    gSleeping = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    gSleeping = false;
  }
  return 0;
}

bool NoteArrives(JackMidiPort& in) {
  std::vector<std::uint8_t> message;
  double delta = 0;
  return mv7::test::WaitUntil(
      [&] { return in.Receive(message, delta) && message.size() == 3 && message[1] == 60; },
      std::chrono::seconds(20), std::chrono::milliseconds(5));
}

}  // namespace

TEST(JackLateActivation, APortOpenedWhileTheServersCycleIsLateOpensAndCarries) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  const std::string folder = mv7::test::MakeTempDir("late").string();
  const pid_t seq =
      JackServer::Spawn({"jack_midiseq", "mv7-late-seq", "4800", "0", "60", "2400"}, folder + "/seq.log");
  ASSERT_TRUE(jack.WaitForPort("mv7-late-seq:out"));
  // Its port is listed a moment before its client is active; once a port connects to it, it is.
  ASSERT_TRUE(mv7::test::WaitUntil(
      [] {
        std::string error;
        return JackMidiPort::Open("mv7-late-probe", "in", false, "mv7-late-seq:out", 64, error) != nullptr;
      },
      std::chrono::seconds(20), std::chrono::milliseconds(50)));

  jack_client_t* slow = jack_client_open("mv7-late-slow", JackNoStartServer, nullptr);
  ASSERT_NE(slow, nullptr);
  jack_set_process_callback(slow, &SlowOnce, nullptr);
  ASSERT_EQ(jack_activate(slow), 0);

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    gSleepOnce = true;
    ASSERT_TRUE(mv7::test::WaitUntil([] { return gSleeping.load(); }, std::chrono::seconds(10),
                                     std::chrono::milliseconds(1)));
    std::string error;
    std::unique_ptr<JackMidiPort> in =
        JackMidiPort::Open("mv7-late-" + std::to_string(round), "in", false, "mv7-late-seq:out", 64, error);
    ASSERT_NE(in, nullptr) << error << "\n" << jack.ServerLog();
    EXPECT_TRUE(NoteArrives(*in)) << jack.ServerLog();
  }
  jack_deactivate(slow);
  jack_client_close(slow);
  mv7::test::StopProcess(seq, 2000);
}
