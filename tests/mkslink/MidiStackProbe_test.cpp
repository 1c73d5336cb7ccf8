// The MIDI stack's start-up report over the fake stack: library versions read from the real file
// names behind their links, present and missing files, and the report's lines in order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/TestEnv.h"
#include "mkslink/MidiStackProbe.h"
#include "platform/fakes/FakeMidiPorts.h"
#include "platform/fakes/FakeMidiStack.h"
#include "support/Logger.h"

namespace mv7::mkslink {
namespace {

namespace fs = std::filesystem;

// Reads the whole file the Logger singleton writes to. It therefore holds every line logged so far
// in this process, including lines from earlier tests, not only this test's own.
std::string LogText() {
  std::ifstream in(Logger::Instance().Path());
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The log's "MidiStack:" lines without their time stamps, from the first one after the `skip`
// that came before.
std::vector<std::string> ReportLines(std::size_t skip = 0) {
  std::vector<std::string> lines;
  std::istringstream in(LogText());
  for (std::string line; std::getline(in, line);) {
    // Keeping the text from "MidiStack: " onward drops the time stamp in front of it, so lines
    // compare equal from run to run.
    const std::size_t at = line.find("MidiStack: ");
    if (at != std::string::npos) lines.push_back(line.substr(at));
  }
  // Dropping the first `skip` lines leaves only what the caller logged after counting. Clamping to
  // the vector's size keeps the erase in range if `skip` is larger than the number of lines found.
  lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(std::min(skip, lines.size())));
  return lines;
}

// Writes one byte so the path exists as a regular, non-empty file.
void Touch(const fs::path& p) { std::ofstream(p) << "x"; }

TEST(MidiStackProbe, FileVersionComesFromTheRealNameBehindTheLinks) {
  const fs::path dir = test::MakeTempDir("libs");
  Touch(dir / "librtmidi.so.6.0.0");
  // Two relative links are chained. librtmidi.so and librtmidi.so.6 must both be followed to the
  // real file's name to yield 6.0.0.
  fs::create_symlink("librtmidi.so.6.0.0", dir / "librtmidi.so.6");
  fs::create_symlink("librtmidi.so.6", dir / "librtmidi.so");
  Touch(dir / "libjack.so.0");
  Touch(dir / "libplain.so");
  // This name and the next two have an empty or non-numeric part after ".so.". The table expects
  // an empty version for each of them.
  Touch(dir / "libodd.so.1..2");
  Touch(dir / "libtail.so.1.");
  Touch(dir / "libword.so.1.beta");
  // The target is never created, so the link dangles and the table expects no version.
  fs::create_symlink("libgone.so.1.2", dir / "libgone.so.1");
  // A directory with a versioned name is expected to give an empty version, like a missing file.
  fs::create_directory(dir / "libdir.so.1.0");

  const struct {
    const char* file;
    const char* version;
  } cases[] = {
      {"librtmidi.so", "6.0.0"}, {"librtmidi.so.6", "6.0.0"}, {"librtmidi.so.6.0.0", "6.0.0"},
      {"libjack.so.0", "0"},     {"libplain.so", ""},         {"libodd.so.1..2", ""},
      {"libtail.so.1.", ""},     {"libword.so.1.beta", ""},   {"libgone.so.1", ""},
      {"libdir.so.1.0", ""},     {"missing.so.1", ""},
  };
  // Streaming the file name into the failure message lets a mismatch name its case.
  for (const auto& c : cases) EXPECT_EQ(ProbeFileVersion(dir / c.file), c.version) << c.file;
}

TEST(MidiStackProbe, FilesArePresentWithTheirVersionOrNot) {
  const fs::path dir = test::MakeTempDir("files");
  Touch(dir / "libjack.so.0.1.0");
  Touch(dir / "seq");
  // Counting first means ReportLines(before) returns only the lines the four calls below add.
  const std::size_t before = ReportLines().size();
  LogMidiStackFile("JACK", dir / "libjack.so.0.1.0");
  // "seq" has no version in its name, so the expected line says "(unknown)" rather than leaving
  // the version out.
  LogMidiStackFile("ALSA sequencer", dir / "seq");
  LogMidiStackFile("RtMidi", dir / "librtmidi.so.6");
  // An empty path is expected to read the same as a path that was never created.
  LogMidiStackFile("RtMidi", "");
  EXPECT_EQ(ReportLines(before), (std::vector<std::string>{
                                     "MidiStack: JACK: present, version 0.1.0",
                                     "MidiStack: ALSA sequencer: present, version (unknown)",
                                     "MidiStack: RtMidi: not present",
                                     "MidiStack: RtMidi: not present",
                                 }));
}

TEST(MidiStackProbe, ReportListsTheStackInOrder) {
  const fs::path dir = test::MakeTempDir("stack");
  Touch(dir / "librtmidi.so.6.0.0");
  platform::FakeMidiStack stack;
  stack.kernel = "6.1.0-18-amd64";
  // JACK is given an empty path and is expected as "not present". The kernel string appears after
  // "Linux" in the first line.
  stack.libraries = {{"RtMidi", dir / "librtmidi.so.6.0.0"}, {"JACK", ""}};
  stack.jack = platform::JackAnswer::kAnswers;
  stack.jackServer = "mv7-x";
  platform::FakeMidiPorts ports;
  const std::size_t before = ReportLines().size();
  ProbeMidiStack(&stack, &ports);
  EXPECT_EQ(ReportLines(before), (std::vector<std::string>{
                                     "MidiStack: Linux 6.1.0-18-amd64",
                                     "MidiStack: ALSA sequencer: not present",
                                     "MidiStack: link API: Fake",
                                     "MidiStack: RtMidi: present, version 6.0.0",
                                     "MidiStack: JACK: not present",
                                     "MidiStack: JACK server 'mv7-x': running",
                                 }));
  // One ProbeMidiStack call is expected to ask the fake about its JACK server exactly once.
  EXPECT_EQ(stack.jackQuestions, 1);
}

TEST(MidiStackProbe, WhatCannotBeAskedIsSaidPlainly) {
  platform::FakeMidiStack stack;
  stack.kernel = "";  // uname failed: no line
  const std::size_t before = ReportLines().size();
  // With a stack but no ports, the expected lines give "none" for the link API and report the
  // fake's default JACK server.
  ProbeMidiStack(&stack, nullptr);
  // A null stack is expected to give a single "not probed" line and nothing else.
  ProbeMidiStack(nullptr, nullptr);
  EXPECT_EQ(ReportLines(before), (std::vector<std::string>{
                                     "MidiStack: ALSA sequencer: not present",
                                     "MidiStack: link API: none",
                                     "MidiStack: JACK server 'default': not running (none started)",
                                     "MidiStack: not probed (this host gives no MIDI system to ask)",
                                 }));
}

}  // namespace
}  // namespace mv7::mkslink
