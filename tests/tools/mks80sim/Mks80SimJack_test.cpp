// The simulated MKS-80 as a program on a JACK server of the test's own, talked to by a plain
// RtMidi client: its ports by name, messages both ways (a 255-byte DAT whole in each direction),
// its log, and its end on SIGTERM or at its deadline with its ports gone.
#include <gtest/gtest.h>
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "common/JackServer.h"
#include "common/Mks80SimRun.h"
#include "tests/tools/mks80sim/SimUnit.h"

namespace mv7::tools {
namespace {

using test::JackServer;
using test::Mks80SimRun;

// The host's side: a JACK client with one port each way, connected to the unit's ports.
struct Host {
  RtMidiIn in{RtMidi::UNIX_JACK, "mv7-host-in"};
  RtMidiOut out{RtMidi::UNIX_JACK, "mv7-host-out"};

  Host(const JackServer& jack, const Mks80SimRun& sim) {
    in.ignoreTypes(false, true, true);
    in.openVirtualPort("in");
    out.openVirtualPort("out");
    connected = jack.WaitForPort("mv7-host-in:in") && jack.WaitForPort("mv7-host-out:out") &&
                jack.Connect(sim.OutPort(), "mv7-host-in:in") &&
                jack.Connect("mv7-host-out:out", sim.InPort());
  }
  void Send(Bytes m) { out.sendMessage(&m); }
  // The next message from the unit, waited for; empty when none came in time.
  Bytes Next() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::vector<unsigned char> m;
    while (std::chrono::steady_clock::now() < deadline) {
      in.getMessage(&m);
      if (!m.empty()) return Bytes(m.begin(), m.end());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }
  bool connected = false;
};

TEST(Mks80SimJack, TalksOverJackAndEndsOnSignal) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  Mks80SimRun sim(Mks80SimRun::For(MV7_MKS80SIM_PATH, "MKS-80 sim", 4));
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  ASSERT_TRUE(jack.WaitForPort("MKS-80 sim:in") && jack.WaitForPort("MKS-80 sim:out"));
  Host host(jack, sim);
  ASSERT_TRUE(host.connected);

  host.Send({0xF0, 0x41, 0x36, 0x04, 0x20, 0x20, 0x01, 0x18, 0x32, 0xF7});
  ASSERT_TRUE(sim.WaitFor("set tone 1 24 50")) << sim.Log();

  sim.Command("ipr 0x20 2 24 64");
  EXPECT_EQ(host.Next(), (Bytes{0xF0, 0x41, 0x36, 0x04, 0x20, 0x20, 0x02, 0x18, 0x40, 0xF7}));

  host.Send(FileHeader(kRqf, 4));
  const Bytes dat = host.Next();
  ASSERT_EQ(dat.size(), 255u);
  Bytes memory(3968);
  std::ifstream(sim.MemoryFile(), std::ios::binary).read(reinterpret_cast<char*>(memory.data()), 3968);
  EXPECT_EQ(dat, Dat(memory.data(), 4)) << "DAT 1 carries the memory file's first 248 bytes";
  host.Send(Short(kEof, 4));
  ASSERT_TRUE(sim.WaitFor("transfer ended: host EOF after 1 DATs")) << sim.Log();

  sim.Command("load");
  EXPECT_EQ(host.Next(), FileHeader(kRqf, 4));
  host.Send(Dat(memory.data() + 248, 4));
  EXPECT_EQ(host.Next(), Short(kAck, 4));
  EXPECT_TRUE(sim.WaitFor("load: DAT 1 ACK")) << sim.Log();

  EXPECT_EQ(sim.Stop(), 0);
  EXPECT_EQ(sim.Lines().back(), "exit signal");
  const auto ports = jack.Ports();
  EXPECT_EQ(std::count(ports.begin(), ports.end(), "MKS-80 sim:in"), 0);
}

TEST(Mks80SimJack, EndsAtItsDeadline) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  Mks80SimRun::Options options = Mks80SimRun::For(MV7_MKS80SIM_PATH, "MKS-80 late");
  options.deadlineSeconds = 1;
  Mks80SimRun sim(options);
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  EXPECT_TRUE(sim.WaitFor("exit deadline")) << sim.Log();
  EXPECT_EQ(sim.Stop(), 0);
}

}  // namespace
}  // namespace mv7::tools
