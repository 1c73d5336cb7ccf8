// The simulated unit's logic without JACK: its edit buffer and unit, the memory it dumps on an
// RQF and loads after its own RQF, the files its memory lives in, and the handshake faults a
// test can switch on.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "common/TestEnv.h"
#include "tests/tools/mks80sim/SimUnit.h"

namespace mv7::tools {
namespace {

// A 48-byte tone block of zeros with one byte set, as hex text: Hex48(100, 24) is tone 2 after the
// knob turn "ipr 0x20 2 24 100".
std::string Hex48(std::uint8_t first, int at) {
  Bytes b(48, 0);
  b[at] = first;
  return HexText(b);
}

// Reads the whole file as raw bytes, so it can be compared byte for byte with the memory the unit
// holds.
Bytes ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The unit is number 3, so the same message addressed to unit 0 must be ignored, not applied.
TEST(Mks80Sim, EditBufferTakesTheMessagesOfItsUnitOnly) {
  SimUnit u(3);
  Bytes toneApr{0xF0, 0x41, 0x35, 0x03, 0x20, 0x20, 0x01};
  for (int i = 0; i < 48; ++i) toneApr.push_back(static_cast<std::uint8_t>(i + 1));
  toneApr.push_back(0xF7);
  Bytes patchApr{0xF0, 0x41, 0x35, 0x03, 0x20, 0x30, 0x02};
  for (int i = 0; i < 15; ++i) patchApr.push_back(static_cast<std::uint8_t>(100 - i));
  patchApr.push_back(0xF7);
  Bytes shortApr = toneApr;
  // Dropping byte 7 takes away the first value, leaving 47 where a tone needs 48.
  shortApr.erase(shortApr.begin() + 7);  // one value short

  const struct {
    Bytes message;
    const char* logged;
  } cases[] = {
      {{0xF0, 0x41, 0x36, 0x03, 0x20, 0x20, 0x02, 0x18, 0x40, 0xF7}, "set tone 2 24 64"},
      {{0xF0, 0x41, 0x36, 0x03, 0x20, 0x30, 0x01, 0x04, 0x02, 0x05, 0x03, 0xF7}, "set patch 1 5 3"},
      {{0xF0, 0x41, 0x36, 0x00, 0x20, 0x20, 0x01, 0x18, 0x7F, 0xF7}, "ignored unit 0"},
      {{0xF0, 0x41, 0x36, 0x03, 0x20, 0x40, 0x01, 0x02, 0x10, 0xF7}, "ignored IPR level 64"},
      {{0xF0, 0x41, 0x36, 0x03, 0x20, 0x20, 0x01, 0x30, 0x10, 0xF7}, "ignored IPR number 48"},
      {{0xF0, 0x41, 0x36, 0x03, 0x20, 0x20, 0x01, 0x05, 0x80, 0xF7}, "error IPR data byte"},
      {{0xF0, 0x41, 0x36, 0x03, 0x20, 0x20, 0x03, 0x05, 0x01, 0xF7}, "error IPR group"},
      {toneApr, nullptr},
      {patchApr, nullptr},
      {shortApr, "error APR length"},
      {{0xF0, 0x41, 0x34, 0x03, 0x20, 0x30, 0x00, 0x05, 0x00, 0xF7}, "pgr F0 41 34 03 20 30 00 05 00 F7"},
      {{0xF0, 0x43, 0x36, 0x03, 0xF7}, "error not a Roland exclusive message"},
  };
  // All messages go to one unit in order, so the edit buffer builds up across cases; cases with no
  // log line are checked only by the buffers below.
  for (const auto& c : cases) {
    u.sim.Receive(c.message);
    if (c.logged) {
      EXPECT_TRUE(u.Logged(c.logged)) << c.logged;
    }
  }
  // Tone 1 is the APR's 48 values without its 7-byte header and F7, untouched by the refused short
  // APR; tone 2 holds only the IPR's 64 at byte 24; patch 1 holds the IPR's two pairs, byte 4 = 2
  // and byte 5 = 3.
  Bytes tone1(toneApr.begin() + 7, toneApr.end() - 1);
  Bytes tone2(48, 0);
  tone2[24] = 64;
  Bytes patch2(patchApr.begin() + 7, patchApr.end() - 1);
  Bytes patch1(15, 0);
  patch1[4] = 2;
  patch1[5] = 3;
  EXPECT_EQ(u.Edit(),
            (std::vector<std::string>{"edit tone 1 " + HexText(tone1), "edit tone 2 " + HexText(tone2),
                                      "edit patch 1 " + HexText(patch1), "edit patch 2 " + HexText(patch2)}));
  EXPECT_TRUE(u.TakeSent().empty()) << "edit messages are never answered";
}

// "send" takes hex bytes, so 1FF, wider than a byte, is refused; an ipr missing its parameter and
// value, or an unknown command, is refused and sends nothing.
TEST(Mks80Sim, KnobsAndGivenBytesGoOut) {
  SimUnit u(3);
  EXPECT_TRUE(u.sim.Command("ipr 0x20 2 24 100"));
  EXPECT_TRUE(u.sim.Command("send F0 7E 7F 06 01 F7"));
  EXPECT_FALSE(u.sim.Command("send F0 1FF"));
  EXPECT_FALSE(u.sim.Command("ipr 0x20 2"));
  EXPECT_FALSE(u.sim.Command("turn the knob"));
  EXPECT_EQ(u.TakeSent(), (std::vector<Bytes>{{0xF0, 0x41, 0x36, 0x03, 0x20, 0x20, 0x02, 0x18, 0x64, 0xF7},
                                              {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}));
  EXPECT_EQ(u.Edit()[1], "edit tone 2 " + Hex48(100, 24)) << "the turned knob is in its own edit buffer";
}

// A missing file is made with 3968 seven-bit bytes equal to the unit's memory, and a second unit
// opening it reads it instead of making it again.
TEST(Mks80Sim, MemoryFileIsMadeReadAndRefusedWhenDamaged) {
  const auto dir = test::MakeTempDir("memory");
  SimUnit u;
  ASSERT_TRUE(u.sim.OpenMemory(dir / "m.bin"));
  const Bytes made = ReadFile(dir / "m.bin");
  ASSERT_EQ(made.size(), 3968u);
  EXPECT_TRUE(std::all_of(made.begin(), made.end(), [](std::uint8_t b) { return b < 0x80; }));
  EXPECT_TRUE(std::equal(made.begin(), made.end(), u.sim.MemoryBytes().begin()));

  SimUnit again;
  ASSERT_TRUE(again.sim.OpenMemory(dir / "m.bin"));
  EXPECT_TRUE(again.Logged("memory: read " + (dir / "m.bin").string()));

  std::ofstream(dir / "short.bin") << "abc";
  Bytes eight(3968, 1);
  eight[100] = 0x80;
  std::ofstream(dir / "eight.bin", std::ios::binary).write(reinterpret_cast<const char*>(eight.data()), 3968);
  SimUnit bad;
  // A file of the wrong length and one with a byte of 0x80 or more are both refused, each with its
  // own log line.
  EXPECT_FALSE(bad.sim.OpenMemory(dir / "short.bin"));
  EXPECT_FALSE(bad.sim.OpenMemory(dir / "eight.bin"));
  EXPECT_TRUE(bad.Logged("error memory file holds 3 bytes, not 3968"));
  EXPECT_TRUE(bad.Logged("error memory byte 100 has its eighth bit set"));
}

// The DATs of a dump, checked as a host would check them, with the memory they carry.
Bytes CheckedData(const std::vector<Bytes>& dats, std::uint8_t unit) {
  // Each DAT is 255 bytes: a five-byte header with the unit, 248 data bytes, a checksum at index
  // 253 and F7; 16 of them carry 16 x 248 = 3968 bytes, the whole memory.
  Bytes data;
  for (const Bytes& d : dats) {
    EXPECT_EQ(d.size(), 255u);
    if (d.size() != 255u) continue;
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 5), (Bytes{0xF0, 0x41, 0x42, unit, 0x20}));
    // The data bytes and the checksum together must sum to a multiple of 128.
    int sum = 0;
    for (int i = 5; i < 254; ++i) sum += d[i];
    EXPECT_EQ(sum & 0x7F, 0) << "checksum";
    data.insert(data.end(), d.begin() + 5, d.begin() + 253);
  }
  return data;
}

// The first RQF for this unit brings DAT 1 at once, so 15 ACKs bring DATs 2 to 16; the ACK after
// DAT 16 either draws the unit's own EOF or nothing, waiting for the host's.
TEST(Mks80Sim, RequestedDumpSendsTheMemoryOneDatPerAck) {
  for (const bool ownEof : {false, true}) {
    SCOPED_TRACE(ownEof ? "own EOF" : "host's EOF");
    SimUnit u(2);
    ASSERT_TRUE(u.sim.OpenMemory(test::MakeTempDir("m") / "m.bin"));
    if (ownEof) u.sim.Command("eof own");
    u.sim.Receive(FileHeader(kRqf, 0));
    EXPECT_TRUE(u.TakeSent().empty()) << "another unit's request";
    u.sim.Receive(FileHeader(kRqf, 2));
    std::vector<Bytes> dats = u.TakeSent();
    u.sim.Receive(FileHeader(kRqf, 2));
    EXPECT_EQ(u.TakeSent(), std::vector<Bytes>{Short(kRjc, 2)}) << "busy with a dump";
    for (int i = 0; i < 15; ++i) {
      u.sim.Receive(Short(kAck, 2));
      for (Bytes& m : u.TakeSent()) dats.push_back(m);
    }
    ASSERT_EQ(dats.size(), 16u);
    const Bytes data = CheckedData(dats, 2);
    EXPECT_TRUE(std::equal(data.begin(), data.end(), u.sim.MemoryBytes().begin()));
    u.sim.Receive(Short(kAck, 2));
    if (ownEof) {
      EXPECT_EQ(u.TakeSent(), std::vector<Bytes>{Short(kEof, 2)});
      u.sim.Receive(Short(kAck, 2));
      EXPECT_TRUE(u.Logged("transfer ended: final ACK after 16 DATs"));
    } else {
      EXPECT_TRUE(u.TakeSent().empty()) << "it waits for the host's EOF";
      u.sim.Receive(Short(kEof, 2));
      EXPECT_TRUE(u.Logged("transfer ended: host EOF after 16 DATs"));
    }
    // After the transfer ends a new RQF is served again, its one answer being DAT 1.
    u.sim.Receive(FileHeader(kRqf, 2));
    EXPECT_EQ(u.TakeSent().size(), 1u) << "idle again";
  }
}

// An unasked dump opens with a WSF header; each of the 16 ACKs, the first answering the header,
// brings one DAT, the 17th brings EOF and the 18th ends the transfer.
TEST(Mks80Sim, UnaskedDumpAndBusyRefusal) {
  SimUnit u;
  ASSERT_TRUE(u.sim.OpenMemory(test::MakeTempDir("m") / "m.bin"));
  ASSERT_TRUE(u.sim.Command("dump"));
  EXPECT_EQ(u.TakeSent(), std::vector<Bytes>{FileHeader(kWsf)});
  std::vector<Bytes> dats;
  for (int i = 0; i < 16; ++i) {
    u.sim.Receive(Short(kAck));
    for (Bytes& m : u.TakeSent()) dats.push_back(m);
  }
  EXPECT_EQ(CheckedData(dats, 0).size(), 3968u);
  u.sim.Receive(Short(kAck));
  EXPECT_EQ(u.TakeSent(), std::vector<Bytes>{Short(kEof)});
  u.sim.Receive(Short(kAck));
  EXPECT_TRUE(u.Logged("transfer ended: final ACK after 16 DATs"));

  // While busy, a request to send and an offer to write are both refused with RJC.
  u.sim.Command("busy on");
  u.sim.Receive(FileHeader(kRqf));
  u.sim.Receive(FileHeader(kWsf));
  EXPECT_EQ(u.TakeSent(), (std::vector<Bytes>{Short(kRjc), Short(kRjc)}));
}

// Loading reverses the roles: the unit sends its own RQF and answers each DAT from the host.
TEST(Mks80Sim, LoadChecksEachDatAndKeepsAWholeMemoryInItsFile) {
  const auto file = test::MakeTempDir("m") / "m.bin";
  SimUnit u(5);
  ASSERT_TRUE(u.sim.OpenMemory(file));
  ASSERT_TRUE(u.sim.Command("load"));
  EXPECT_EQ(u.TakeSent(), std::vector<Bytes>{FileHeader(kRqf, 5)});
  Bytes memory(3968);
  // (i * 13 + 5) % 128 keeps every byte seven-bit while making the blocks differ, so a DAT stored
  // in the wrong place would show.
  for (std::size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<std::uint8_t>((i * 13 + 5) % 128);

  Bytes eightBit = Dat(memory.data(), 5);
  eightBit[20] = 0x85;
  Bytes cut = Dat(memory.data(), 5);
  cut.erase(cut.begin() + 100);
  const struct {
    Bytes dat;
    const char* logged;
  } bad[] = {
      {Dat(memory.data(), 5, 1), "load: DAT 1 ERR checksum"},
      {eightBit, "load: DAT 1 ERR eight-bit byte"},
      {cut, "load: DAT 1 ERR length 254"},
  };
  // Each bad DAT is answered ERR and logged as DAT 1, so a refused DAT does not move the count and
  // the good ones below are still DATs 1 to 16.
  for (const auto& b : bad) {
    u.sim.Receive(b.dat);
    EXPECT_EQ(u.TakeSent(), std::vector<Bytes>{Short(kErr, 5)}) << b.logged;
    EXPECT_TRUE(u.Logged(b.logged)) << b.logged;
  }
  for (int k = 0; k < 16; ++k) {
    u.sim.Receive(Dat(memory.data() + k * 248, 5));
    EXPECT_EQ(u.TakeSent(), std::vector<Bytes>{Short(kAck, 5)}) << "DAT " << k + 1;
  }
  u.sim.Receive(Short(kEof, 5));
  EXPECT_EQ(u.TakeSent(), std::vector<Bytes>{Short(kAck, 5)});
  EXPECT_TRUE(u.Logged("load: done, 16 DATs, memory saved"));
  EXPECT_EQ(ReadFile(file), memory);

  // A file cut short changes nothing.
  u.sim.Command("load");
  // One DAT then EOF is a file cut short: the unit acknowledges but leaves the file as it was.
  Bytes other(248, 1);
  u.sim.Receive(Dat(other.data(), 5));
  u.sim.Receive(Short(kEof, 5));
  EXPECT_TRUE(u.Logged("load: done, 1 DATs, memory unchanged"));
  EXPECT_EQ(ReadFile(file), memory);

  // Unless told to keep what came, as some units do: then the EOF writes the first block.
  u.sim.Command("eof-keeps-partial on");
  u.sim.Command("load");
  u.sim.Receive(Dat(other.data(), 5));
  u.sim.Receive(Short(kEof, 5));
  EXPECT_TRUE(u.Logged("load: done, 1 DATs, memory saved (partial)"));
  // Only the first 248 bytes are replaced; the rest of the saved memory stays as loaded before.
  std::copy(other.begin(), other.end(), memory.begin());
  EXPECT_EQ(ReadFile(file), memory);
}

// A dump on RQF with the faults of `commands`; every answer of the host is ACK unless the unit
// sent a spoiled DAT, which the host answers with ERR. What the unit sent, in order.
std::vector<Bytes> DumpWithFaults(SimUnit& u, const std::vector<std::string>& commands) {
  // The unit's number is left at its default for the RQF here; the 40 rounds bound the loop above
  // 16 DATs and their resends, and an empty round means the unit went silent.
  for (const std::string& c : commands) EXPECT_TRUE(u.sim.Command(c)) << c;
  u.sim.Receive(FileHeader(kRqf));
  std::vector<Bytes> all;
  for (int step = 0; step < 40; ++step) {
    std::vector<Bytes> now = u.TakeSent();
    if (now.empty()) break;
    bool spoiled = false;
    for (const Bytes& m : now) {
      all.push_back(m);
      if (m.size() == 255) {
        int sum = 0;
        // Only the last 255-byte message of a round decides whether the host answers ERR or ACK.
        for (int i = 5; i < 254; ++i) sum += m[i];
        spoiled = (sum & 0x7F) != 0;
      }
      // Byte 2 holds the operation; RJC or EOF ends the dump, and any messages after it in the
      // round are not kept.
      if (m[2] == kRjc || m[2] == kEof) return all;
    }
    u.sim.Receive(Short(spoiled ? kErr : kAck));
  }
  return all;
}

// Counts the messages whose byte 2 is the given operation, the same byte DumpWithFaults reads.
int CountOp(const std::vector<Bytes>& sent, std::uint8_t op) {
  return static_cast<int>(
      std::count_if(sent.begin(), sent.end(), [op](const Bytes& m) { return m[2] == op; }));
}

// Silence after 5 DATs ends the run on an empty round; a spoiled DAT 3 draws the host's ERR, which
// the unit answers with RJC unless told to resend.
TEST(Mks80Sim, DumpFaultsOnCommand) {
  const struct {
    std::vector<std::string> commands;
    int dats;
    int rjc;
    int eof;
  } cases[] = {
      {{"eof own"}, 16, 0, 1},
      {{"silent-after-dats 5"}, 5, 0, 0},
      {{"spoil-dat 3"}, 3, 1, 0},                                  // the host's ERR: RJC
      {{"spoil-dat 3", "after-err resend", "eof own"}, 17, 0, 1},  // DAT 3 twice, then on
  };
  for (const auto& c : cases) {
    SimUnit u;
    ASSERT_TRUE(u.sim.OpenMemory(test::MakeTempDir("m") / "m.bin"));
    const std::vector<Bytes> sent = DumpWithFaults(u, c.commands);
    SCOPED_TRACE(c.commands.front() + (c.commands.size() > 1 ? " " + c.commands[1] : ""));
    EXPECT_EQ(CountOp(sent, kDatOp), c.dats);
    EXPECT_EQ(CountOp(sent, kRjc), c.rjc);
    EXPECT_EQ(CountOp(sent, kEof), c.eof);
  }

  // After the RQF and an ACK only DAT 1 has gone out, the second being held; "release" lets that
  // next DAT go.
  SimUnit slow;  // held after a DAT until released; a second RQF meanwhile is refused
  ASSERT_TRUE(slow.sim.OpenMemory(test::MakeTempDir("m") / "m.bin"));
  slow.sim.Command("hold-after-dats 1");
  slow.sim.Receive(FileHeader(kRqf));
  slow.sim.Receive(Short(kAck));
  EXPECT_EQ(slow.TakeSent().size(), 1u);
  EXPECT_TRUE(slow.Logged("held: after 1 DATs"));
  slow.sim.Receive(FileHeader(kRqf));
  EXPECT_EQ(slow.TakeSent(), std::vector<Bytes>{Short(kRjc)});
  slow.sim.Command("release");
  const std::vector<Bytes> next = slow.TakeSent();
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0][2], kDatOp);

  // Both ERRs answer DAT 1, so the second refuses the resent copy and the unit gives up with RJC.
  SimUnit twice;  // a resent DAT refused again ends the dump
  ASSERT_TRUE(twice.sim.OpenMemory(test::MakeTempDir("m") / "m.bin"));
  twice.sim.Command("after-err resend");
  twice.sim.Receive(FileHeader(kRqf));
  twice.sim.Receive(Short(kErr));
  EXPECT_EQ(twice.TakeSent().size(), 2u) << "DAT 1, then DAT 1 again";
  twice.sim.Receive(Short(kErr));
  EXPECT_EQ(twice.TakeSent(), std::vector<Bytes>{Short(kRjc)});
}

TEST(Mks80Sim, LoadFaultsOnCommand) {
  Bytes data(248, 7);
  const struct {
    const char* command;
    std::vector<std::uint8_t> answers;  // to DATs 1, 2, 2 again, 3
  } cases[] = {
      {"err-at 2", {kAck, kErr, kAck, kAck}},
      {"rjc-at 2", {kAck, kRjc}},
      {"silent-after-acks 2", {kAck, kAck}},
      {"drop-ack 2", {kAck, kAck, kAck}},  // DAT 2 stored, its ACK lost
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    SimUnit u;
    ASSERT_TRUE(u.sim.OpenMemory(test::MakeTempDir("m") / "m.bin"));
    ASSERT_TRUE(u.sim.Command(c.command));
    u.sim.Command("load");
    u.TakeSent();
    std::vector<std::uint8_t> answers;
    // The four DATs are identical; the unit tells them apart only by order, as DATs 1, 2, 2 again
    // and 3.
    for (int i = 0; i < 4; ++i) {
      u.sim.Receive(Dat(data.data()));
      for (const Bytes& m : u.TakeSent()) answers.push_back(m[2]);
    }
    EXPECT_EQ(answers, c.answers);
  }
}

}  // namespace
}  // namespace mv7::tools

namespace mv7::tools {
namespace {

// A seeded run of mutated unit messages (0..600 bytes) in every role: the unit only ever logs its
// own kinds of line, sends whole messages of its own unit and keeps seven-bit values.
TEST(Mks80Sim, MutatedMessagesAreRefusedOrTakenCleanly) {
  // The kinds of log line the unit may write; any line not starting with one of them fails the
  // test.
  const char* const prefixes[] = {
      "in ",    "out ",   "set ",   "apr ",     "pgr ",     "ignored ", "error ",
      "dump: ", "load: ", "busy: ", "silent: ", "command ", "edit ",    "transfer ended: "};
  Bytes data(248, 9);
  const std::vector<Bytes> seeds = {
      {0xF0, 0x41, 0x36, 0x02, 0x20, 0x20, 0x01, 0x18, 0x32, 0xF7},
      {0xF0, 0x41, 0x34, 0x02, 0x20, 0x30, 0x00, 0x05, 0x00, 0xF7},
      FileHeader(kRqf, 2),
      FileHeader(kWsf, 2),
      Dat(data.data(), 2),
      Short(kAck, 2),
      Short(kEof, 2),
      Short(kErr, 2),
  };
  // A fixed seed makes every run mutate the same messages in the same order.
  std::mt19937 random(20261213);
  SimUnit u(2);
  for (int round = 0; round < 20000; ++round) {
    Bytes m = seeds[random() % seeds.size()];
    // One message in three grows by up to 119 data bytes before its F7.
    if (random() % 3 == 0) m.insert(m.end() - 1, data.begin(), data.begin() + random() % 120);
    const int edits = static_cast<int>(random() % 4);
    // Up to three edits each replace, delete or insert one byte at a random place; the emptiness
    // check keeps the position valid once deletions have used up the message.
    for (int e = 0; e < edits && !m.empty(); ++e) {
      const std::size_t at = random() % m.size();
      switch (random() % 3) {
        case 0:
          m[at] = static_cast<std::uint8_t>(random());
          break;
        case 1:
          m.erase(m.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        default:
          m.insert(m.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random()));
      }
    }
    // Insertions can push a message past 600 bytes, so it is cut back to that length.
    if (m.size() > 600) m.resize(600);
    // Rounds 0, 2000, 4000 and so on start a dump, and rounds 1000, 3000 and so on a load, so the
    // mutated handshake messages also meet a transfer in progress.
    if (round % 1000 == 0) u.sim.Command(round % 2000 ? "load" : "dump");
    u.sim.Receive(m);
  }
  u.Edit();
  for (const std::string& line : u.log) {
    const bool known = std::any_of(std::begin(prefixes), std::end(prefixes),
                                   [&line](const char* p) { return line.rfind(p, 0) == 0; });
    ASSERT_TRUE(known) << line;
    // Hex is searched from index 12 so that the part number is skipped for both tone and patch
    // lines; every value read must be below 0x80.
    if (line.rfind("edit ", 0) == 0) {
      std::istringstream hex(line.substr(line.find_first_of("0123456789ABCDEF", 12)));
      for (unsigned v; hex >> std::hex >> v;) ASSERT_LT(v, 0x80u) << line;
    }
  }
  // Every message sent must be at least 6 bytes long, run from F0 to F7 and be addressed to unit
  // 2.
  for (const Bytes& m : u.sent) {
    ASSERT_GE(m.size(), 6u);
    EXPECT_EQ(m[0], 0xF0);
    EXPECT_EQ(m[3], 2);
    EXPECT_EQ(m.back(), 0xF7);
  }
}

}  // namespace
}  // namespace mv7::tools
