// Bulk dumps end to end on a JACK server of the test's own: the plug-in object in the harness
// with the real RtMidi ports, the page's preset actions in and their results out, file choosers
// answered by the fake dialogs, and the simulated MKS-80 as another program that keeps its memory
// in a file. A unit's memory is backed up as a MIDI file, which an outside reader (python3-mido)
// checks, and restored to a second unit that asks for it; a unit that goes silent, spoils a
// checksum or stops answering ends the transfer with the error the page shows.
// The 5 s silences are not waited out: once the unit's log shows it has gone silent, the link's
// clock (real time otherwise) is moved past them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "common/JackServer.h"
#include "mkslink/DumpMachines.h"
#include "mkslink/DumpTestBytes.h"
#include "mkslink/LinkQueues.h"
#include "mkslink/MksDumpMidiFile.h"
#include "platform/rtmidi/RtMidiPorts.h"
#include "plugin/link/jack/JackLink.h"
#include "presets/PresetActions.h"
#include "support/Base64.h"

namespace mv7::test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using nlohmann::json;

constexpr int kDatDataBytes = 248;
constexpr std::int64_t kPastTheSilence = 5001;  // ms: the machines give up after more than 5000

Bytes ReadBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The data bytes of DAT messages one after another (what the unit keeps as its memory).
Bytes DatData(const Bytes& dats) {
  Bytes data;
  for (std::size_t at = 0; at + mkslink::kDatBytes <= dats.size(); at += mkslink::kDatBytes)
    data.insert(data.end(), dats.begin() + static_cast<std::ptrdiff_t>(at + 5),
                dats.begin() + static_cast<std::ptrdiff_t>(at + 5 + kDatDataBytes));
  return data;
}

std::string Hex(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  char h[3];
  for (std::size_t i = 0; i < count; ++i) {
    std::snprintf(h, sizeof h, "%02x", bytes[i]);
    text += h;
  }
  return text;
}

// The sim's "send" command for these bytes.
std::string SendCommand(const Bytes& m) {
  std::string line = "send";
  char h[4];
  for (const std::uint8_t b : m) {
    std::snprintf(h, sizeof h, " %02X", b);
    line += h;
  }
  return line;
}

// The plug-in on JACK with the link's clock the test can move forward, and the page's results.
struct DumpRig {
  explicit DumpRig(const Mks80SimRun& unit) {
    Ready(h);
    M(h).SetLinkClock([this] { return mkslink::SteadyClockMs() + skippedMs; });
    SelectUnitPorts(h, unit);
  }
  void Action(const json& request) { M(h).HandlePresetAction(request.dump()); }
  // The preset-action results the page got since the last call, but the report that a file
  // started going out.
  std::vector<json> Results() { return test::Results(h); }
  // Ticks until the page got a result; all of them.
  std::vector<json> TickUntilResult() {
    std::vector<json> got;
    TickUntil(h, [&] {
      got = Results();
      return !got.empty();
    });
    return got;
  }
  // Once the unit's log shows `silentLine` (no result may come before), the link's clock is
  // moved past the 5 s of silence; the results that come then.
  std::vector<json> ResultAfterSilence(const Mks80SimRun& unit, const std::string& silentLine) {
    std::vector<json> early;
    const bool silent = TickUntil(h, [&] {
      for (json& r : Results()) early.push_back(std::move(r));
      return unit.Count(silentLine) > 0;
    });
    EXPECT_TRUE(silent) << unit.Log();
    EXPECT_TRUE(early.empty()) << json(early).dump();
    skippedMs = kPastTheSilence;
    return TickUntilResult();
  }

  platform::RtMidiPorts midi{platform::MidiApiChoice::kJack};
  PluginHarness h{MakeMorva(), &midi};
  std::int64_t skippedMs = 0;
};

Bytes FileMessage(std::uint8_t op, std::uint8_t unit) {
  return {0xF0, 0x41, op, unit, 0x20, 'M', 'K', 'S', '-', '8', '0', 0x00, 0xF7};
}

Mks80SimRun::Options Unit(const std::string& name, bool ownEof = false) {
  Mks80SimRun::Options o = Mks80SimRun::For(MV7_MKS80SIM_PATH, name);
  o.ownEof = ownEof;
  return o;
}

const json kDumpAvailable = {{"operation", "mksBulkDumpAvailable"},
                             {"status", "ok"},
                             {"datMessages", 16},
                             {"sourceName", "MKS-80 MIDI dump"}};

// mido's view of the file: the header, the tempo, and every SysEx with its delta time; a DAT as
// its head, its data bytes and whether its checksum holds.
std::string ReadWithMido(const JackServer& jack, const std::filesystem::path& file) {
  const std::string script =
      "import sys, mido\n"
      "f = mido.MidiFile(sys.argv[1])\n"
      "print('type', f.type, 'tracks', len(f.tracks), 'tpb', f.ticks_per_beat)\n"
      "for m in f.tracks[0]:\n"
      "    d = getattr(m, 'data', ())\n"
      "    if m.type == 'set_tempo': print('tempo', m.tempo)\n"
      "    elif m.type == 'sysex' and len(d) == 253 and d[1] == 0x42:\n"
      "        print('dat', m.time, ' '.join('%02X' % x for x in d[:4]), bytes(d[4:252]).hex(),\n"
      "              (sum(d[4:252]) + d[252]) % 128 == 0)\n"
      "    elif m.type == 'sysex': print('sysex', m.time, ' '.join('%02X' % x for x in d))\n"
      "    else: print(m.type, m.time)\n";
  std::string output;
  EXPECT_EQ(jack.Run({"/usr/bin/python3", "-c", script, file.string()}, &output), 0) << output;
  return output;
}

// Each test on a JACK server of its own.
class DumpJack : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(JackServer::Available()) << "jackd is missing: run tools/deps";
    jack.emplace();
    ASSERT_TRUE(jack->Ready()) << jack->ServerLog();
  }
  std::optional<JackServer> jack;
};

TEST_F(DumpJack, BackupToAMidiFileRestoresAnotherUnitByteForByte) {
  const struct Case {
    const char* name;
    bool ownEof;
    const char* unitSays;  // once its 16th DAT was acknowledged
    const char* unitEnds;
  } cases[] = {
      {"the unit waits for our EOF", false, "dump: all DATs sent, awaiting the host's EOF",
       "transfer ended: host EOF after 16 DATs"},
      {"the unit sends its own EOF", true, "dump: all DATs sent, EOF",
       "transfer ended: final ACK after 16 DATs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mks80SimRun source(Unit("MKS-80 source", c.ownEof));
    ASSERT_TRUE(source.Ready()) << source.Log();
    Mks80SimRun::Options spareOptions = Unit("MKS-80 spare");
    spareOptions.memory = MakeTempDir("spare") / "memory.bin";
    std::ofstream(spareOptions.memory, std::ios::binary) << std::string(16 * kDatDataBytes, '\0');
    Mks80SimRun spare(spareOptions);
    ASSERT_TRUE(spare.Ready()) << spare.Log();
    const Bytes memory = ReadBytes(source.MemoryFile());
    ASSERT_EQ(memory.size(), 16u * kDatDataBytes);
    ASSERT_NE(ReadBytes(spare.MemoryFile()), memory);
    DumpRig rig(source);

    // Back up: the unit's memory comes in and is saved as a MIDI file.
    rig.Action({{"operation", "requestMksBulkDump"}});
    ASSERT_EQ(rig.TickUntilResult(), std::vector<json>{kDumpAvailable}) << source.Log();
    ASSERT_TRUE(source.WaitFor(c.unitEnds)) << source.Log();
    EXPECT_EQ(source.Count(c.unitSays), 1) << source.Log();
    EXPECT_EQ(DatData(M(rig.h).ReceivedDump()), memory);
    const std::filesystem::path backup = MakeTempDir("backup") / "unit.mid";
    rig.h.Dialogs().QueueFileAnswer(backup);
    rig.Action({{"operation", "mksBulkDumpFormatChoice"}, {"choice", "mid"}});
    ASSERT_EQ(rig.Results(), std::vector<json>{json({{"operation", "mksBulkDumpFormatChoice"},
                                                     {"status", "ok"},
                                                     {"filePath", backup.string()},
                                                     {"datMessages", 16}})});

    // The outside reader sees the file a sequencer would play back to the unit.
    std::string expected =
        "type 0 tracks 1 tpb 480\ntempo 500000\nsysex 0 41 40 00 20 4D 4B 53 2D 38 30 00\n";
    for (int i = 0; i < 16; ++i)
      expected += "dat 192 41 42 00 20 " + Hex(memory.data() + i * kDatDataBytes, kDatDataBytes) + " True\n";
    expected += "sysex 192 41 45 00 20\nend_of_track 0\n";
    EXPECT_EQ(ReadWithMido(*jack, backup), expected);

    // Restore to the spare unit: the file is read and armed, and the unit asks for it.
    SelectUnitPorts(rig.h, spare);
    rig.h.Dialogs().QueueFileAnswer(backup);
    rig.Action({{"operation", "loadMksMidForDump"}});
    const std::vector<json> loaded = rig.Results();
    ASSERT_EQ(loaded.size(), 1u);
    ASSERT_EQ(loaded[0]["status"], "ok") << loaded[0].dump();
    rig.Action({{"operation", "dumpMidFileStart"}, {"data", loaded[0]["data"]}});
    EXPECT_TRUE(rig.Results().empty());
    EXPECT_TRUE(M(rig.h).FileDumpArmed());
    spare.Command("load");
    EXPECT_EQ(
        rig.TickUntilResult(),
        std::vector<json>{json({{"operation", "dumpMidFileStart"}, {"status", "ok"}, {"datMessages", 16}})})
        << spare.Log();
    ASSERT_TRUE(spare.WaitFor("load: done, 16 DATs, memory saved")) << spare.Log();
    EXPECT_EQ(ReadBytes(spare.MemoryFile()), memory);
    EXPECT_EQ(ReadBytes(source.MemoryFile()), memory);
  }
}

TEST_F(DumpJack, AUnitSilentAfterFiveDatsEndsTheRequestWithNothingKept) {
  Mks80SimRun unit(Unit("MKS-80 quiet"));
  ASSERT_TRUE(unit.Ready()) << unit.Log();
  DumpRig rig(unit);
  unit.Command("silent-after-dats 5");

  rig.Action({{"operation", "requestMksBulkDump"}});
  EXPECT_EQ(rig.ResultAfterSilence(unit, "silent: after 5 DATs"),
            std::vector<json>{json({{"operation", "requestMksBulkDump"},
                                    {"status", "error"},
                                    {"message", "MKS-80 stopped sending after 5 of 16 DATs"},
                                    {"datMessages", 0}})});
  EXPECT_TRUE(M(rig.h).ReceivedDump().empty());
  // The unit's file is closed with an EOF.
  EXPECT_TRUE(unit.WaitFor("transfer ended: host EOF after 5 DATs")) << unit.Log();
}

TEST_F(DumpJack, ASpoiledChecksumEndsInRjcOrIsResent) {
  const struct Case {
    const char* afterErr;
    json expected;
    bool kept;
  } cases[] = {
      {"rjc",
       {{"operation", "requestMksBulkDump"},
        {"status", "error"},
        {"message", "MKS-80 aborted the dump (RJC) after 2 DATs"},
        {"datMessages", 0}},
       false},
      {"resend", kDumpAvailable, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.afterErr);
    Mks80SimRun unit(Unit("MKS-80 noisy"));
    ASSERT_TRUE(unit.Ready()) << unit.Log();
    DumpRig rig(unit);
    unit.Command("spoil-dat 3");
    unit.Command(std::string("after-err ") + c.afterErr);

    rig.Action({{"operation", "requestMksBulkDump"}});
    EXPECT_EQ(rig.TickUntilResult(), std::vector<json>{c.expected}) << unit.Log();
    EXPECT_EQ(unit.Count("in F0 41 4E 00 20 F7"), 1) << "our ERR for the spoiled DAT";
    EXPECT_EQ(DatData(M(rig.h).ReceivedDump()), c.kept ? ReadBytes(unit.MemoryFile()) : Bytes{});
  }
}

// A slow unit still sending its memory, and the user asks again (Cancel on the waiting dialog,
// then Import › From MKS-80): the second request is refused here, so the unit never refuses an
// RQF mid-dump and the rest of its first transfer never passes for a backup of its own.
TEST_F(DumpJack, ASecondRequestWhileTheUnitSendsIsRefusedAndTheFirstEndsWhole) {
  Mks80SimRun unit(Unit("MKS-80 slow"));
  ASSERT_TRUE(unit.Ready()) << unit.Log();
  const Bytes memory = ReadBytes(unit.MemoryFile());
  DumpRig rig(unit);
  unit.Command("hold-after-dats 1");

  rig.Action({{"operation", "requestMksBulkDump"}});
  ASSERT_TRUE(TickUntil(rig.h, [&] { return unit.Count("held: after 1 DATs") > 0; })) << unit.Log();
  rig.Action({{"operation", "requestMksBulkDump"}});
  EXPECT_EQ(rig.Results(), std::vector<json>{json({{"operation", "requestMksBulkDump"},
                                                   {"status", "error"},
                                                   {"message", mkslink::kTransferRunning},
                                                   {"datMessages", 0}})});
  unit.Command("release");
  EXPECT_EQ(rig.TickUntilResult(), std::vector<json>{kDumpAvailable}) << unit.Log();
  EXPECT_EQ(DatData(M(rig.h).ReceivedDump()), memory);
  EXPECT_EQ(unit.Count("in F0 41 41"), 1) << "one RQF";
  EXPECT_EQ(unit.Count("busy: RJC"), 0) << unit.Log();
  EXPECT_TRUE(unit.WaitFor("transfer ended: host EOF after 16 DATs")) << unit.Log();
}

// The unit's interface unplugged in the middle of a backup: the backup ends with its error, the
// page is told each port went, and when the interface comes back its ports are opened again
// (the page told) without the user choosing them: the next backup comes whole.
TEST_F(DumpJack, AnInterfaceUnpluggedDuringABackupIsOpenedAgainWhenItComesBack) {
  std::optional<Mks80SimRun> unit(std::in_place, Unit("MKS-80 usb"));
  ASSERT_TRUE(unit->Ready()) << unit->Log();
  const std::filesystem::path memoryFile = unit->MemoryFile();
  const Bytes memory = ReadBytes(memoryFile);
  DumpRig rig(*unit);
  unit->Command("hold-after-dats 3");
  rig.Action({{"operation", "requestMksBulkDump"}});
  ASSERT_TRUE(TickUntil(rig.h, [&] { return unit->Count("held: after 3 DATs") > 0; })) << unit->Log();
  const std::string in = unit->OutPort(), out = unit->InPort();
  EXPECT_EQ(unit->Stop(), 0);
  unit.reset();

  std::vector<nlohmann::json> gone;
  ASSERT_TRUE(TickUntil(rig.h, [&] {
    for (const PageMessage& m : MessagesIn(rig.h.TakeScripts()))
      if (m.msgTag == plugin::Morva7::kMidiPortListTag) {
        const json list = json::parse(m.Text());
        if (list.contains("openFailed")) gone.push_back(list["openFailed"]);
      }
    return gone.size() >= 2;
  }));
  EXPECT_EQ(gone, (std::vector<json>{{{"direction", "in"}, {"name", in}, {"reason", "unplugged"}},
                                     {{"direction", "out"}, {"name", out}, {"reason", "unplugged"}}}));
  rig.skippedMs = kPastTheSilence;
  EXPECT_EQ(rig.TickUntilResult(),
            std::vector<json>{json({{"operation", "requestMksBulkDump"},
                                    {"status", "error"},
                                    {"message", "MKS-80 stopped sending after 3 of 16 DATs"},
                                    {"datMessages", 0}})});

  // Plugged in again: the same ports, the same memory.
  Mks80SimRun::Options again = Unit("MKS-80 usb");
  again.memory = memoryFile;
  Mks80SimRun back(again);
  ASSERT_TRUE(back.Ready()) << back.Log();
  json last = json::object();
  ASSERT_TRUE(TickUntil(rig.h, [&] {
    for (const PageMessage& m : MessagesIn(rig.h.TakeScripts()))
      if (m.msgTag == plugin::Morva7::kMidiPortListTag) last = json::parse(m.Text());
    return last.value("selectedIn", "") == in && last.value("selectedOut", "") == out;
  })) << last.dump();
  EXPECT_FALSE(last.contains("openFailed"));
  ASSERT_TRUE(back.WaitForLink()) << back.Log();
  rig.Action({{"operation", "requestMksBulkDump"}});
  EXPECT_EQ(rig.TickUntilResult(), std::vector<json>{kDumpAvailable}) << back.Log();
  EXPECT_EQ(DatData(M(rig.h).ReceivedDump()), memory);
}

// Every DAT the unit's handshake brings is taken, and the backup is judged at the unit's end: a
// merger's double is dropped and a DAT of another unit ignored (the backup comes whole, each block
// in its place); memories whose blocks are equal come whole, byte for byte; a DAT that comes again
// later (a loop's echo) keeps nothing and says why.
TEST_F(DumpJack, WhatABackupKeepsWhateverEchoes) {
  const std::string surplus =
      "The MKS-80 sent 17 DATs where a memory holds 16: a message arrived twice, perhaps through a MIDI loop "
      "or merger; nothing was kept, check the connections and try again";
  std::string initialised, neighbours;
  for (int block = 0; block < 16; ++block) {
    initialised += std::string(kDatDataBytes, '\x15');
    neighbours += std::string(kDatDataBytes, static_cast<char>(block == 9 ? 8 : block));
  }
  const struct Case {
    const char* name;
    bool ownEof;
    std::string memory;               // empty: the unit's own pattern
    std::vector<std::string> before;  // commands to the unit before the request
    std::string foreign;              // once it is held: the unit sends this, then goes on
    const char* plugInSays;           // in our log
    std::string message;              // empty: the backup is kept
  } cases[] = {
      {"DAT 4 twice",
       false,
       {},
       {"repeat-dat 4"},
       {},
       "DAT 5 is a copy of the one before it (a message that came twice): dropped",
       {}},
      {"a DAT of unit 3 after DAT 4",
       false,
       {},
       {"hold-after-dats 4"},
       SendCommand(MakeDat(3, true, 90)),
       "DAT of unit 3 while a dump from unit 0 runs, ignored",
       {}},
      {"every block equal",
       false,
       initialised,
       {},
       {},
       "16 DATs received, the unit's end (it waits, sent EOF",
       {}},
      {"blocks 9 and 10 equal, the unit's EOF",
       true,
       neighbours,
       {},
       {},
       "16 DATs received, the unit's end (its EOF",
       {}},
      {"DAT 3 again after DAT 6, the unit's EOF",
       true,
       {},
       {"echo-dat 3 6"},
       {},
       "BulkDump: The MKS-80 sent 17 DATs",
       surplus},
      {"DAT 1 again after DAT 15, the unit waits",
       false,
       {},
       {"echo-dat 1 15"},
       {},
       "BulkDump: The MKS-80 sent 17 DATs",
       surplus},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mks80SimRun::Options options = Unit("MKS-80 merged", c.ownEof);
    if (!c.memory.empty()) {
      options.memory = MakeTempDir("memory") / "memory.bin";
      std::ofstream(options.memory, std::ios::binary) << c.memory;
    }
    Mks80SimRun unit(options);
    ASSERT_TRUE(unit.Ready()) << unit.Log();
    const Bytes memory = ReadBytes(unit.MemoryFile());
    DumpRig rig(unit);
    for (const std::string& command : c.before) unit.Command(command);
    const std::string logBefore = LogText();

    rig.Action({{"operation", "requestMksBulkDump"}});
    if (!c.foreign.empty()) {
      ASSERT_TRUE(TickUntil(rig.h, [&] { return unit.Count("held: after 4 DATs") > 0; })) << unit.Log();
      unit.Command(c.foreign);
      // Taken in or not, before the unit goes on.
      ASSERT_TRUE(TickUntil(rig.h, [&] {
        return LogText().find(c.plugInSays) != std::string::npos || unit.Count("ignored unit 3") > 0;
      })) << unit.Log();
      unit.Command("release");
    }
    const json expected = c.message.empty() ? kDumpAvailable
                                            : json({{"operation", "requestMksBulkDump"},
                                                    {"status", "error"},
                                                    {"message", c.message},
                                                    {"datMessages", 0}});
    EXPECT_EQ(rig.TickUntilResult(), std::vector<json>{expected}) << unit.Log();
    EXPECT_EQ(DatData(M(rig.h).ReceivedDump()), c.message.empty() ? memory : Bytes{});
    EXPECT_NE(LogText().substr(logBefore.size()).find(c.plugInSays), std::string::npos);
    EXPECT_EQ(unit.Count("ignored unit 3"), 0) << "no reply to the other unit";
    // The unit's whole transfer was this one: nothing more is on its way to a second dialog.
    EXPECT_TRUE(TickUntil(rig.h, [&] { return unit.Count("transfer ended: ") > 0; })) << unit.Log();
    rig.h.Tick();
    EXPECT_FALSE(M(rig.h).BulkDumpReceiving());
    EXPECT_TRUE(rig.Results().empty());
  }
}

// A restore that does not deliver every DAT ends with RJC: this unit would take an EOF as a
// complete load and keep the blocks that came. Its memory file stays as it was. A DAT or WSF
// that comes meanwhile (another device's, or a stray one) starts no receive of its own, whose
// time-out would send that EOF.
TEST_F(DumpJack, ARestoreThatEndsEarlyLeavesTheUnitsMemoryAsItWas) {
  const std::string strayDat = SendCommand(MakeDat(0, true, 77));
  const std::string strayWsf = SendCommand(FileMessage(0x40, 0));
  const struct Case {
    const char* name;
    const char* fault;
    const char* unitSays;  // once the restore is stuck
    bool cancel;           // the page's Cancel, else the 5 s time-out
    json expected;
    const std::string* stray = nullptr;  // sent by the unit once the restore is stuck
  } cases[] = {
      {"an ACK lost, the time-out",
       "drop-ack 5",
       "load: DAT 5 stored, ACK dropped",
       false,
       {{"operation", "dumpMidFileStart"},
        {"status", "error"},
        {"message", "MKS-80 stopped answering after 4 of 16 DATs"},
        {"datMessages", 4}}},
      {"the unit gone silent, the time-out",
       "silent-after-acks 5",
       "silent: after 5 ACKs",
       false,
       {{"operation", "dumpMidFileStart"},
        {"status", "error"},
        {"message", "MKS-80 stopped answering after 5 of 16 DATs"},
        {"datMessages", 5}}},
      {"an ACK lost, Cancel",
       "drop-ack 5",
       "load: DAT 5 stored, ACK dropped",
       true,
       {{"operation", "dumpMidFileStart"}, {"status", "cancelled"}, {"datMessages", 4}}},
      {"a stray DAT while the load waits, the time-out",
       "drop-ack 5",
       "load: DAT 5 stored, ACK dropped",
       false,
       {{"operation", "dumpMidFileStart"},
        {"status", "error"},
        {"message", "MKS-80 stopped answering after 4 of 16 DATs"},
        {"datMessages", 4}},
       &strayDat},
      {"a stray WSF while the load waits, the time-out",
       "drop-ack 5",
       "load: DAT 5 stored, ACK dropped",
       false,
       {{"operation", "dumpMidFileStart"},
        {"status", "error"},
        {"message", "MKS-80 stopped answering after 4 of 16 DATs"},
        {"datMessages", 4}},
       &strayWsf},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mks80SimRun unit(Unit("MKS-80 loading"));
    ASSERT_TRUE(unit.Ready()) << unit.Log();
    const Bytes memory = ReadBytes(unit.MemoryFile());
    DumpRig rig(unit);
    unit.Command("eof-keeps-partial on");
    unit.Command(c.fault);

    Bytes payload;
    for (int i = 0; i < 16; ++i) {
      const Bytes dat = MakeDat(0, true, static_cast<std::uint8_t>(100 + i));
      payload.insert(payload.end(), dat.begin(), dat.end());
    }
    rig.Action({{"operation", "dumpMidFileStart"}, {"data", Base64Encode(payload.data(), payload.size())}});
    ASSERT_TRUE(rig.Results().empty());
    unit.Command("load");
    if (c.stray) {
      ASSERT_TRUE(TickUntil(rig.h, [&] { return unit.Count(c.unitSays) > 0; })) << unit.Log();
      unit.Command(*c.stray);
      // Taken in: left unanswered (the log says so), or answered with an ACK the loading unit ignores.
      ASSERT_TRUE(TickUntil(rig.h, [&] {
        return LogText().find("during a restore, ignored") != std::string::npos ||
               unit.Count("ignored ACK") > 0;
      })) << unit.Log();
      EXPECT_EQ(unit.Count("ignored ACK"), 0) << unit.Log();
    }
    std::vector<json> results;
    if (c.cancel) {
      ASSERT_TRUE(TickUntil(rig.h, [&] { return unit.Count(c.unitSays) > 0; })) << unit.Log();
      rig.Action({{"operation", "dumpMidFileCancel"}});
      results = rig.Results();
    } else {
      results = rig.ResultAfterSilence(unit, c.unitSays);
    }
    EXPECT_EQ(results, std::vector<json>{c.expected});
    EXPECT_FALSE(M(rig.h).FileDumpSending());
    EXPECT_TRUE(unit.WaitFor("transfer ended: host RJC")) << unit.Log();
    EXPECT_EQ(unit.Count("in F0 41 45"), 0) << "no EOF";
    EXPECT_EQ(ReadBytes(unit.MemoryFile()), memory);
  }
}

// A backup file with one changed data byte in DAT 5 is refused whole when armed: the unit's
// request then finds nothing armed, and not one DAT reaches it.
TEST_F(DumpJack, ADamagedBackupFileIsRefusedBeforeAnythingIsSent) {
  Mks80SimRun unit(Unit("MKS-80 target"));
  ASSERT_TRUE(unit.Ready()) << unit.Log();
  const Bytes memory = ReadBytes(unit.MemoryFile());
  DumpRig rig(unit);
  unit.Command("eof-keeps-partial on");

  Bytes dats;
  for (int i = 0; i < 16; ++i) {
    const Bytes dat = MakeDat(0, true, static_cast<std::uint8_t>(30 + i));
    dats.insert(dats.end(), dat.begin(), dat.end());
  }
  dats[4 * mkslink::kDatBytes + 40] ^= 0x01;  // one data byte of DAT 5, its checksum as it was
  const Bytes smf = mkslink::BuildDumpSmf(dats.data(), dats.size(), 16);
  const std::filesystem::path file = MakeTempDir("damaged") / "backup.mid";
  std::ofstream(file, std::ios::binary)
      .write(reinterpret_cast<const char*>(smf.data()), static_cast<std::streamsize>(smf.size()));
  rig.h.Dialogs().QueueFileAnswer(file);
  rig.Action({{"operation", "loadMksMidForDump"}});
  const std::vector<json> loaded = rig.Results();
  ASSERT_EQ(loaded.size(), 1u);
  rig.Action({{"operation", "dumpMidFileStart"}, {"data", loaded[0]["data"]}});
  const std::vector<json> refused = rig.Results();
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_EQ(refused[0]["status"], "error");
  EXPECT_EQ(refused[0]
                .value("message", "")
                .rfind("Damaged DAT frame 5 at byte 1033 in payload (DAT checksum mismatch)", 0),
            0u)
      << refused[0].dump();
  EXPECT_FALSE(M(rig.h).FileDumpArmed());

  unit.Command("load");
  EXPECT_TRUE(TickUntil(rig.h, [&] { return unit.Count("transfer ended: host RJC") > 0; })) << unit.Log();
  EXPECT_EQ(unit.Count("load: DAT"), 0) << unit.Log();
  EXPECT_EQ(ReadBytes(unit.MemoryFile()), memory);
}

// Two instances on one unit (a duplicated track, or the standalone program beside the plug-in),
// each with its own JACK client on the unit's two ports: a backup and a restore from either are
// answered by it alone (the unit hears one ACK per DAT, one EOF, no RJC), a dump the unit starts
// on its own is offered by one of them, and the first hears that another link came.
TEST_F(DumpJack, TwoInstancesOnOneUnitEachTransferIsAnsweredByItsOwn) {
  Mks80SimRun unit(Unit("MKS-80 shared"));
  ASSERT_TRUE(unit.Ready()) << unit.Log();
  DumpRig a(unit);
  DumpRig b(unit);
  DumpRig* rigs[] = {&a, &b};
  // Both ticking; the results each page got so far.
  std::vector<json> got[2];
  const auto tick = [&](const std::function<bool()>& done) {
    return TickUntil(a.h, [&] {
      b.h.Tick();
      for (int i = 0; i < 2; ++i)
        for (json& r : rigs[i]->Results()) got[i].push_back(std::move(r));
      return done();
    });
  };

  // The first one hears of the second within its once-a-second port watch; both hear the unit.
  bool told = false;
  ASSERT_TRUE(TickUntil(a.h, [&] {
    for (const json& list : PortLists(a.h.TakeScripts())) told = told || list.value("sharedLink", false);
    return told;
  }));
  unit.Command("send F0 41 4F 00 20 F7");  // an RJC out of any transfer: each link logs it
  ASSERT_TRUE(tick([] { return CountOf(LogText(), "RJC received outside transfer (unit=0)") == 2; }));

  for (int self = 0; self < 2; ++self) {
    SCOPED_TRACE(self == 0 ? "from the first" : "from the second");
    DumpRig& rig = *rigs[self];
    const Bytes memory = ReadBytes(unit.MemoryFile());  // the first one's restore changed it
    const int acks = unit.Count("in F0 41 43"), eofs = unit.Count("in F0 41 45");
    const int ended = unit.Count("transfer ended: host EOF after 16 DATs");
    rig.Action({{"operation", "requestMksBulkDump"}});
    ASSERT_TRUE(tick([&] { return !got[self].empty(); })) << unit.Log();
    EXPECT_EQ(got[self], std::vector<json>{kDumpAvailable});
    ASSERT_TRUE(unit.WaitFor("transfer ended: host EOF after 16 DATs", ended + 1)) << unit.Log();
    EXPECT_EQ(DatData(M(rig.h).ReceivedDump()), memory);
    EXPECT_EQ(unit.Count("in F0 41 43") - acks, 16) << unit.Log();
    EXPECT_EQ(unit.Count("in F0 41 45") - eofs, 1) << unit.Log();

    // A restore of other contents: the unit's RQF reaches both, only the armed one answers.
    Bytes dats;
    for (int i = 0; i < 16; ++i) {
      const Bytes dat = MakeDat(0, true, static_cast<std::uint8_t>(10 * self + i));
      dats.insert(dats.end(), dat.begin(), dat.end());
    }
    rig.Action({{"operation", "dumpMidFileStart"}, {"data", Base64Encode(dats.data(), dats.size())}});
    const int loads = unit.Count("load: done, 16 DATs, memory saved");
    unit.Command("load");
    ASSERT_TRUE(tick([&] { return got[self].size() == 2; })) << unit.Log();
    EXPECT_EQ(got[self][1], json({{"operation", "dumpMidFileStart"}, {"status", "ok"}, {"datMessages", 16}}));
    ASSERT_TRUE(unit.WaitFor("load: done, 16 DATs, memory saved", loads + 1)) << unit.Log();
    EXPECT_EQ(ReadBytes(unit.MemoryFile()), DatData(dats));
    EXPECT_TRUE(got[1 - self].empty()) << json(got[1 - self]).dump();
    got[self].clear();
  }
  EXPECT_EQ(unit.Count("in F0 41 4F"), 0) << "no RJC from either";

  // A dump started on the unit: its WSF and every DAT acknowledged once, offered once.
  const int acks = unit.Count("in F0 41 43");
  unit.Command("dump");
  ASSERT_TRUE(tick([&] { return got[0].size() + got[1].size() >= 1; })) << unit.Log();
  ASSERT_TRUE(unit.WaitFor("transfer ended: final ACK after 16 DATs")) << unit.Log();
  int ticks = 0;
  tick([&] { return ++ticks == 25; });  // the other's polls of the same messages
  EXPECT_EQ(unit.Count("in F0 41 43") - acks, 18) << unit.Log();
  EXPECT_EQ(got[0].size() + got[1].size(), 1u);
  EXPECT_EQ(unit.Count("in F0 41 4F"), 0);
}

}  // namespace
}  // namespace mv7::test
