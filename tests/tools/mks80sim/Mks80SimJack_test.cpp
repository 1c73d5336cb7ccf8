// The simulated MKS-80 as a program on a JACK server of the test's own, talked to over the
// program's MIDI seam: its ports by name, messages both ways (a 255-byte DAT whole in each
// direction), its log, and its end on SIGTERM or at its deadline with its ports gone.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "common/JackServer.h"
#include "common/Mks80SimRun.h"
#include "common/TestTime.h"
#include "platform/rtmidi/RtMidiPorts.h"
#include "tests/tools/mks80sim/SimUnit.h"

namespace mv7::tools {
namespace {

using test::JackServer;
using test::Mks80SimRun;

// The host's side: the program's own MIDI seam over JACK (which closes its clients safely),
// one port each way opened on the unit's ports.
struct Host {
  platform::RtMidiPorts midi{platform::MidiApiChoice::kJack};
  std::unique_ptr<platform::MidiIn> in;
  std::unique_ptr<platform::MidiOut> out;
  bool connected = false;

  explicit Host(const Mks80SimRun& sim) {
    std::string error;
    in = midi.CreateInput("mv7-host", 100, error);
    out = midi.CreateOutput("mv7-host", error);
    if (!in || !out) return;
    in->IgnoreTypes(false, true, true);
    connected = Open(*in, sim.OutPort()) && Open(*out, sim.InPort());
  }
  static bool Open(platform::MidiPortList& ports, const std::string& name) {
    std::string n, error;
    for (unsigned i = 0; i < ports.PortCount(); ++i) {
      if (ports.PortName(i, n, error) && n == name) return ports.OpenPort(i, "host", error);
    }
    return false;
  }
  void Send(const Bytes& m) { out->Send(m.data(), m.size()); }
  // The next message from the unit, waited for; empty when none came in time.
  Bytes Next() {
    const auto deadline = std::chrono::steady_clock::now() + mv7::test::Within(std::chrono::seconds(20));
    std::vector<std::uint8_t> m;
    while (std::chrono::steady_clock::now() < deadline) {
      std::string error;
      if (in->GetMessage(m, error)) return m;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return {};
  }
};

TEST(Mks80SimJack, TalksOverJackAndEndsOnSignal) {
  ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
  JackServer jack;
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  Mks80SimRun sim(Mks80SimRun::For(MV7_MKS80SIM_PATH, "MKS-80 sim", 4));
  ASSERT_TRUE(sim.Ready()) << sim.Log();
  ASSERT_TRUE(jack.WaitForPort("MKS-80 sim:in") && jack.WaitForPort("MKS-80 sim:out"));
  Host host(sim);
  ASSERT_TRUE(host.connected);
  ASSERT_TRUE(sim.WaitForLink()) << sim.Log();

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
