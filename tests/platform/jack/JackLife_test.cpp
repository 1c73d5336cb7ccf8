// Every kind of JACK client this process makes (the shared question client, MIDI ports on shared
// clients, an audio stream) through a server that stops and starts again, several times in one
// process. Once any client has lost its server, the JACK library frees every client of the
// process at the next open, by this process's code or another's (here the test server's own
// query client), whether or not their owners were told; so a question is asked at once after
// each stop, and nothing of an earlier server may be touched after it. Run under the address
// sanitizer too. The MIDI and audio peers are processes of their own (the JACK example tools),
// out of reach of that freeing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "common/ChildProcess.h"
#include "common/JackServer.h"
#include "common/TestEnv.h"
#include "common/TestTime.h"
#include "platform/jack/JackAudioStream.h"
#include "platform/jack/JackGraph.h"
#include "platform/jack/JackLife.h"
#include "platform/jack/JackMidiClients.h"

using mv7::platform::JackAudioSide;
using mv7::platform::JackAudioStream;
using mv7::platform::JackMidiPort;
using mv7::test::JackServer;

namespace {

bool WaitFor(const std::function<bool()>& done) {
  return mv7::test::WaitUntil(done, std::chrono::seconds(20), std::chrono::milliseconds(5));
}

std::string ReadText(const std::string& file) {
  std::ifstream in(file);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A tool's port is listed a moment before its client is active, and the server connects no port of
// an inactive client ("Cannot connect ports owned by inactive clients").
std::unique_ptr<JackMidiPort> OpenOnceThePeerIsActive(const char* port, bool output, const std::string& peer,
                                                      std::string& error) {
  std::unique_ptr<JackMidiPort> opened;
  mv7::test::WaitUntil(
      [&] {
        return (opened = JackMidiPort::Open("mv7-life", port, output, peer, output ? 0 : 64, error)) !=
               nullptr;
      },
      std::chrono::seconds(20), std::chrono::milliseconds(50));
  return opened;
}

std::atomic<int> gCalls{0};

int Count(double* output, double*, unsigned frames, double, unsigned, void*) {
  for (unsigned i = 0; i < 2 * frames; ++i) output[i] = 0.0;
  ++gCalls;
  return 0;
}

}  // namespace

TEST(JackLife, EveryKindOfClientComesBackAfterItsServerStopsAgainAndAgain) {
  if (!JackServer::Available()) GTEST_SKIP() << "jackd is not installed";
  JackServer jack(48000, 256);
  ASSERT_TRUE(jack.Ready()) << jack.ServerLog();
  const std::filesystem::path folder = mv7::test::MakeTempDir("life");

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    if (round > 0) ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
    const std::string dumped = (folder / ("dump-" + std::to_string(round) + ".log")).string();
    // A note every 4,800 frames from one tool; another prints what reaches it.
    const pid_t seq = JackServer::Spawn({"jack_midiseq", "mv7-life-seq", "4800", "0", "60", "2400"},
                                        folder / ("seq-" + std::to_string(round) + ".log"));
    const pid_t dump = JackServer::Spawn({"jack_midi_dump", "mv7-life-dump"}, dumped);
    ASSERT_TRUE(jack.WaitForPort("mv7-life-seq:out"));
    ASSERT_TRUE(jack.WaitForPort("mv7-life-dump:input"));
    ASSERT_TRUE(mv7::platform::JackServerAnswers());

    std::string error;
    std::unique_ptr<JackMidiPort> in = OpenOnceThePeerIsActive("in", false, "mv7-life-seq:out", error);
    ASSERT_NE(in, nullptr) << error;
    std::unique_ptr<JackMidiPort> out = OpenOnceThePeerIsActive("out", true, "mv7-life-dump:input", error);
    ASSERT_NE(out, nullptr) << error;
    const JackAudioSide system{"system", 2, 0};
    gCalls = 0;
    std::unique_ptr<JackAudioStream> stream =
        JackAudioStream::Open("mv7-life-audio", &system, nullptr, 48000, &Count, nullptr, nullptr, error);
    ASSERT_NE(stream, nullptr) << error;
    ASSERT_TRUE(stream->Start(false, error)) << error;

    // Everything carries on this server.
    std::vector<std::uint8_t> message;
    double delta = 0;
    EXPECT_TRUE(WaitFor([&] {
      return in->Receive(message, delta) && message.size() == 3 && message[1] == 60;
    })) << "the sequencer's note arrives";
    EXPECT_TRUE(WaitFor([&] {
      const std::uint8_t note[] = {0x90, 0x40, 0x7F};
      out->Send(note, sizeof note);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      return ReadText(dumped).find("90 40 7f") != std::string::npos;
    })) << "the dump tool prints our note:\n"
        << ReadText(dumped);
    EXPECT_TRUE(WaitFor([] { return gCalls.load() >= 10; })) << "the stream runs";
    EXPECT_TRUE(jack.IsConnected("mv7-life-audio:outport 0", "system:playback_1"));
    EXPECT_FALSE(in->Lost());
    EXPECT_FALSE(stream->Gone());

    // The server stops; a question at once opens a client, which frees every client of the
    // process that the library still holds.
    const unsigned life = mv7::platform::JackLife();
    jack.Stop();
    EXPECT_FALSE(mv7::platform::JackServerAnswers());
    EXPECT_TRUE(WaitFor([&] { return stream->Gone() && in->Lost() && out->Lost(); }))
        << "every client knows its server went";
    EXPECT_NE(mv7::platform::JackLife(), life);
    EXPECT_FALSE(stream->Running());
    EXPECT_FALSE(stream->Start(false, error));
    // Objects of the server that went, destroyed after the library freed their clients.
    stream.reset();
    in.reset();
    out.reset();
    mv7::test::StopProcess(seq, 2000);
    mv7::test::StopProcess(dump, 2000);
  }

  // A port still open when its server stops just before the exit (the test server goes at the end
  // of the test): the exit lets its client go untouched (a fault there fails the test).
  ASSERT_TRUE(jack.Restart()) << jack.ServerLog();
  std::string error;
  JackServer::Spawn({"jack_midi_dump", "mv7-life-dump"}, folder / "dump-last.log");
  ASSERT_TRUE(jack.WaitForPort("mv7-life-dump:input"));
  // Never destroyed, as in a program that exits with it open.
  static JackMidiPort* const kept =
      OpenOnceThePeerIsActive("out", true, "mv7-life-dump:input", error).release();
  EXPECT_NE(kept, nullptr) << error;
}
