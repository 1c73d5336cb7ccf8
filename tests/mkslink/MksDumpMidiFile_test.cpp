// The dump MIDI file: its exact layout, variable-length numbers at their group boundaries, the
// reader's errors for files that lie about their lengths, and the file read and written by an
// outside MIDI library (python3-mido) both ways.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mkslink/DumpTestBytes.h"
#include "mkslink/MksCodec.h"
#include "mkslink/MksDumpMidiFile.h"

namespace mv7::mkslink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::Concat;

Bytes Dat(std::uint8_t unit, std::uint8_t seed) { return test::MakeDat(unit, true, seed); }

Bytes Smf(const Bytes& in, int datCount) { return BuildDumpSmf(in.data(), in.size(), datCount); }

std::uint32_t TrackLength(const Bytes& file) {
  return (std::uint32_t{file[18]} << 24) | (file[19] << 16) | (file[20] << 8) | file[21];
}

TEST(MksDumpMidiFile, TwoDatsMakeTheWholeFile) {
  const Bytes a = Dat(3, 0), b = Dat(3, 9);
  const Bytes file = Smf(Concat({a, b, {0xF0, 0x41}}), 2);  // a cut message at the end is ignored
  const Bytes header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  ASSERT_GE(file.size(), 22u);
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 18), header);
  EXPECT_EQ(TrackLength(file), 553u);
  ASSERT_EQ(file.size(), 22u + 553u);

  Bytes track = {0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20};
  track.insert(track.end(),
               {0x00, 0xF0, 0x0C, 0x41, 0x40, 0x03, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7});
  for (const Bytes* d : {&a, &b}) {
    track.insert(track.end(), {0x81, 0x40, 0xF0, 0x81, 0x7E});
    track.insert(track.end(), d->begin() + 1, d->end());
  }
  track.insert(track.end(), {0x81, 0x40, 0xF0, 0x05, 0x41, 0x45, 0x03, 0x20, 0xF7, 0x00, 0xFF, 0x2F, 0x00});
  EXPECT_EQ(Bytes(file.begin() + 22, file.end()), track);

  // And back: the reader gives WSF, both DATs and EOF as plain messages.
  const Bytes wsf = {0xF0, 0x41, 0x40, 0x03, 0x20, 0x4D, 0x4B, 0x53, 0x2D, 0x38, 0x30, 0x00, 0xF7};
  EXPECT_EQ(ReadSmfSysEx(file.data(), file.size()),
            Concat({wsf, a, b, {0xF0, 0x41, 0x45, 0x03, 0x20, 0xF7}}));
}

TEST(MksDumpMidiFile, WhatMakesNoFile) {
  const Bytes ack = {0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7};
  const Bytes withAck = Smf(ack, 1);  // any complete message makes a file, with unit 0
  ASSERT_FALSE(withAck.empty());
  EXPECT_EQ(withAck[22 + 7 + 5], 0x00);  // the WSF's unit
  EXPECT_TRUE(Smf(Dat(1, 0), 0).empty());
  EXPECT_TRUE(Smf({}, 3).empty());
  EXPECT_TRUE(Smf({0x41, 0x42, 0xF0, 0x41, 0x42}, 1).empty());  // no F7
}

TEST(MksDumpMidiFile, VariableLengthNumbers) {
  const struct {
    std::uint32_t value;
    Bytes bytes;
  } cases[] = {
      {0, {0x00}},
      {127, {0x7F}},
      {128, {0x81, 0x00}},
      {192, {0x81, 0x40}},
      {16383, {0xFF, 0x7F}},
      {16384, {0x81, 0x80, 0x00}},
      {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
      {0xFFFFFFFF, {0x8F, 0xFF, 0xFF, 0xFF, 0x7F}},
  };
  for (const auto& c : cases) {
    Bytes out;
    WriteVarLen(out, c.value);
    EXPECT_EQ(out, c.bytes) << c.value;
  }
  Bytes be;
  WriteBigEndian32(be, 0x01020304);
  EXPECT_EQ(be, (Bytes{1, 2, 3, 4}));
}

// A file of one track holding `events` (the track length as given, or the true one).
Bytes OneTrack(const Bytes& events, long trackLength = -1) {
  Bytes f = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0x01, 0xE0, 'M', 'T', 'r', 'k'};
  WriteBigEndian32(
      f, static_cast<std::uint32_t>(trackLength < 0 ? static_cast<long>(events.size()) : trackLength));
  f.insert(f.end(), events.begin(), events.end());
  return f;
}

// A file of the given format whose header promises `promised` tracks, holding `tracks`.
Bytes Tracks(int format, const std::vector<Bytes>& tracks, int promised) {
  Bytes f = {'M',  'T',
             'h',  'd',
             0,    0,
             0,    6,
             0,    static_cast<std::uint8_t>(format),
             0,    static_cast<std::uint8_t>(promised),
             0x01, 0xE0};
  for (const Bytes& t : tracks) {
    f.insert(f.end(), {'M', 'T', 'r', 'k'});
    WriteBigEndian32(f, static_cast<std::uint32_t>(t.size()));
    f.insert(f.end(), t.begin(), t.end());
  }
  return f;
}

// Tracks play together: messages come by time, ties in track order; the tracks of a format-2
// file are sequences played one after another. (The shared dump files show it with whole DATs.)
TEST(SmfReader, TracksAreReadInPlayingOrder) {
  const Bytes a = {0xF0, 0x41, 0x0A, 0xF7}, b = {0xF0, 0x41, 0x0B, 0xF7}, c = {0xF0, 0x41, 0x0C, 0xF7};
  // Track 1: a at 20, c at 30; track 2: b at 10, then one split message at 30 (a tie with c).
  const Bytes one = {20, 0xF0, 0x03, 0x41, 0x0A, 0xF7, 10, 0xF0, 0x03, 0x41, 0x0C, 0xF7};
  const Bytes two = {10, 0xF0, 0x03, 0x41, 0x0B, 0xF7, 20, 0xF0, 0x02, 0x41, 0x0D, 0x05, 0xF7, 0x01, 0xF7};
  const Bytes d = {0xF0, 0x41, 0x0D, 0xF7};
  for (int format : {0, 1}) {
    const Bytes f = Tracks(format, {one, two}, 2);
    EXPECT_EQ(ReadSmfSysEx(f.data(), f.size(), true), Concat({b, a, c, d})) << format;
  }
  const Bytes f = Tracks(2, {one, two}, 2);
  EXPECT_EQ(ReadSmfSysEx(f.data(), f.size(), true), Concat({a, c, b, d}));
  // What follows the promised tracks is not read.
  const Bytes extra = Tracks(1, {one, two}, 1);
  EXPECT_EQ(ReadSmfSysEx(extra.data(), extra.size(), true), Concat({a, c}));
}

TEST(SmfReader, ReadsOtherEventsAndSplitSysEx) {
  // Notes with running status, a program change, a text event, and one SysEx split in two.
  const Bytes events = {0x00, 0x90, 60,   100,  0x10, 62,   100,  0x00, 0xC0, 5,    0x00,
                        0xFF, 0x01, 0x02, 'h',  'i',  0x00, 0xF0, 0x03, 0x41, 0x43, 0x00,
                        0x10, 0xF7, 0x02, 0x20, 0xF7, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes f = OneTrack(events);
  EXPECT_EQ(ReadSmfSysEx(f.data(), f.size()), (Bytes{0xF0, 0x41, 0x43, 0x00, 0x20, 0xF7}));
}

TEST(SmfReader, FilesThatLieAreRefusedWithTheirReason) {
  const struct {
    const char* name;
    Bytes file;
    const char* reason;
  } cases[] = {
      {"no header", {'M', 'T', 'r', 'k', 0, 0, 0, 0}, "no MThd header"},
      {"header past the end", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0}, "header chunk length 6 runs past"},
      {"short header", {'M', 'T', 'h', 'd', 0, 0, 0, 2, 0, 0}, "shorter than 6 bytes"},
      {"track past the end", OneTrack({0x00, 0xFF, 0x2F, 0x00}, 100), "chunk length 100 runs past"},
      {"cut chunk length",
       {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 1, 0xE0, 'M', 'T', 'r', 'k', 0, 0},
       "chunk length runs past"},
      {"SysEx past its track", OneTrack({0x00, 0xF0, 0x7F, 0x41, 0xF7}), "SysEx event length 127 runs past"},
      {"meta past its track", OneTrack({0x00, 0xFF, 0x01, 0x05, 'a'}), "meta event length 5 runs past"},
      {"five-byte delta", OneTrack({0x81, 0x81, 0x81, 0x81, 0x01, 0xFF, 0x2F, 0x00}),
       "event delta time is a variable-length number longer than 4 bytes"},
      {"five-byte length", OneTrack({0x00, 0xF0, 0x80, 0x80, 0x80, 0x80, 0x00}),
       "SysEx length is a variable-length number longer than 4 bytes"},
      {"cut delta", OneTrack({0x00, 0x90, 60, 1, 0x81}), "event delta time runs past"},
      {"running status with none", OneTrack({0x00, 0x40, 0x40}), "data byte without a running status"},
      {"cut note", OneTrack({0x00, 0x90, 60}), "channel message length 2 runs past"},
      {"system status", OneTrack({0x00, 0xF2, 0x00, 0x00}), "status byte a MIDI file cannot hold"},
      {"a track fewer than the header promises", Tracks(1, {{0x00, 0xFF, 0x2F, 0x00}}, 2),
       "the file ends after 1 of the 2 tracks its header promises"},
      // A chunk of another type is skipped, and is none of the promised tracks.
      {"another chunk where a track belongs", Concat({Tracks(1, {}, 1), {'M', 'T', 'r', 'x', 0, 0, 0, 0}}),
       "the file ends after 0 of the 1 tracks its header promises"},
      {"another chunk that runs past the end",
       Concat({Tracks(1, {}, 1), {'X', 'S', 'E', 'Q', 0, 0, 0, 9, 1}}), "chunk length 9 runs past"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadSmfSysEx(c.file.data(), c.file.size());
      ADD_FAILURE() << "no error";
    } catch (const SmfError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
}

// --- python3-mido, the outside reader and writer ---

std::string RunPython(const std::string& script, const std::filesystem::path& dir) {
  const auto py = dir / "t.py", out = dir / "out.txt";
  std::ofstream(py) << script;
  // Debian's own interpreter, which the python3-mido package serves.
  const std::string command = "/usr/bin/python3 " + py.string() + " > " + out.string() + " 2>&1";
  const int rc = std::system(command.c_str());
  std::ifstream in(out);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(rc, 0) << s.str();
  return s.str();
}

TEST(MksDumpMidiFileMido, MidoReadsOurFile) {
  const auto dir = std::filesystem::temp_directory_path();
  const Bytes a = Dat(2, 1), b = Dat(2, 7);
  const Bytes file = Smf(Concat({a, b}), 2);
  std::ofstream(dir / "ours.mid", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string text = RunPython(
      "import mido\n"
      "f = mido.MidiFile('" +
          (dir / "ours.mid").string() +
          "')\n"
          "print('type', f.type, 'tracks', len(f.tracks), 'tpb', f.ticks_per_beat)\n"
          "for m in f.tracks[0]:\n"
          "    if m.type == 'set_tempo': print('tempo', m.tempo)\n"
          "    elif m.type == 'sysex': print('sysex', m.time, ' '.join('%02X' % x for x in m.data))\n"
          "    else: print(m.type, m.time)\n",
      dir);
  const auto hex = [](const Bytes& m) {  // the bytes between F0 and F7
    std::string s;
    char h[4];
    for (std::size_t i = 1; i + 1 < m.size(); ++i) {
      std::snprintf(h, sizeof h, "%02X", m[i]);
      s += (s.empty() ? "" : " ") + std::string(h);
    }
    return s;
  };
  const std::string expected =
      "type 0 tracks 1 tpb 480\ntempo 500000\nsysex 0 41 40 02 20 4D 4B 53 2D 38 30 00\n"
      "sysex 192 " +
      hex(a) + "\nsysex 192 " + hex(b) + "\nsysex 192 41 45 02 20\nend_of_track 0\n";
  EXPECT_EQ(text, expected);
}

TEST(MksDumpMidiFileMido, FramesMidoWritesComeBackByteForByte) {
  const auto dir = std::filesystem::temp_directory_path();
  const Bytes a = Dat(5, 3), b = Dat(5, 11);
  std::string data;
  for (const Bytes* d : {&a, &b}) {
    data += "[";
    for (std::size_t i = 1; i + 1 < d->size(); ++i) data += std::to_string((*d)[i]) + ",";
    data += "],";
  }
  RunPython(
      "import mido\n"
      "f = mido.MidiFile(type=1)\n"
      "t = mido.MidiTrack(); f.tracks.append(t)\n"
      "t.append(mido.MetaMessage('track_name', name='dump'))\n"
      "t.append(mido.Message('note_on', note=60, velocity=90, time=0))\n"
      "for d in [" +
          data +
          "]:\n"
          "    t.append(mido.Message('sysex', data=d, time=200))\n"
          "t2 = mido.MidiTrack(); f.tracks.append(t2)\n"
          "t2.append(mido.Message('control_change', control=7, value=100))\n"
          "f.save('" +
          (dir / "theirs.mid").string() + "')\n",
      dir);
  std::ifstream in(dir / "theirs.mid", std::ios::binary);
  const Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(ReadSmfSysEx(file.data(), file.size()), Concat({a, b}));
}

}  // namespace
}  // namespace mv7::mkslink
