// settings.ini: the first run, completing a partial file, the "%u"/"%i" numbers, the
// private-profile reading rules, in-place rewriting, whole long values, and the record's
// comparisons.
#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <sstream>
#include <string>

#include "app/StandaloneSettings.h"
#include "app/StandaloneSettingsIni.h"
#include "common/TestEnv.h"
#include "support/Logger.h"

using mv7::app::LoadSettingsIni;
using mv7::app::PrivateProfile;
using mv7::app::SaveSettingsIni;
using mv7::app::SettingsIniPath;
using mv7::app::StandaloneSettings;

namespace {

// Reads the raw bytes, so line endings and multi-byte characters compare exactly as written; a
// missing file yields an empty string.
std::string ReadText(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Makes the parent folder first, since the product folder need not exist yet; binary mode keeps
// each "\n" as written.
void WriteText(const std::filesystem::path& p, const std::string& text) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

}  // namespace

TEST(StandaloneSettings, PathFollowsXdgConfigHomeAndProductFolder) {
  const auto config = mv7::test::MakeTempDir("config");
  ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  EXPECT_EQ(SettingsIniPath("Morva-7"), config / "Morva-7" / "settings.ini");
  EXPECT_EQ(SettingsIniPath("Morva-7-FX"), config / "Morva-7-FX" / "settings.ini");
  ::setenv("XDG_CONFIG_HOME", "relative/ignored", 1);
  EXPECT_EQ(SettingsIniPath("Morva-7"),
            std::filesystem::path(std::getenv("HOME")) / ".config/Morva-7/settings.ini");
}

TEST(StandaloneSettings, FirstRunCreatesFolderAndWritesAllThirteenKeysWithDefaults) {
  const auto path = SettingsIniPath("Morva-7");
  // The product folder must not exist yet, so the load below has to create it.
  ASSERT_FALSE(std::filesystem::exists(path.parent_path()));
  StandaloneSettings s;
  EXPECT_TRUE(LoadSettingsIni(path, s));
  EXPECT_TRUE(s.Equals(StandaloneSettings{}));
  // Thirteen keys: nine in [audio] and four in [midi], all holding the record's own defaults.
  EXPECT_EQ(ReadText(path),
            "[audio]\ndriver=0\nindev=Default Device\noutdev=Default Device\nin1=1\nin2=2\nout1=1\nout2=2\n"
            "buffer=512\nsr=44100\n\n[midi]\nindev=off\noutdev=off\ninchan=0\noutchan=0\n");
}

TEST(StandaloneSettings, FileWithOnlyDriverIsCompletedWithReaderDefaults) {
  const auto path = SettingsIniPath("Morva-7");
  WriteText(path, "[audio]\ndriver=1\n");
  StandaloneSettings s;
  // Keys missing from an existing file take the reader's defaults ("Built-in Input", "no input"),
  // which differ from the defaults a first run writes.
  LoadSettingsIni(path, s);
  EXPECT_EQ(s.mAudioDriverType, 1);
  EXPECT_EQ(s.mAudioInDev, "Built-in Input");
  EXPECT_EQ(s.mAudioOutDev, "Built-in Output");
  EXPECT_EQ(s.mMidiInDev, "no input");
  EXPECT_EQ(s.mMidiOutDev, "no output");
  EXPECT_EQ(s.mAudioSR, 44100);
  EXPECT_EQ(s.mBufferSize, 512);
  EXPECT_EQ(s.mAudioInChanL, 1);
  EXPECT_EQ(s.mAudioOutChanR, 2);
  EXPECT_EQ(s.mMidiInChan, 0);

  // The file now holds every key; a second load reads back the same record.
  const PrivateProfile ini(ReadText(path));
  // The load wrote back every key it filled in.
  for (const char* key : {"driver", "indev", "outdev", "in1", "in2", "out1", "out2", "buffer", "sr"}) {
    EXPECT_TRUE(ini.GetString("audio", key)) << key;
  }
  for (const char* key : {"indev", "outdev", "inchan", "outchan"})
    EXPECT_TRUE(ini.GetString("midi", key)) << key;
  StandaloneSettings again;
  LoadSettingsIni(path, again);
  // This time every key is present, so nothing is filled in and the record matches the first.
  EXPECT_TRUE(again.Equals(s));
}

TEST(StandaloneSettings, UnsignedKeysWrapNegativesAndSignedKeysKeepThem) {
  const auto path = SettingsIniPath("Morva-7");
  StandaloneSettings s;
  s.mAudioDriverType = -1;
  s.mAudioInChanL = -2;
  s.mMidiOutChan = -3;
  s.mBufferSize = -64;
  s.mAudioSR = -48000;
  ASSERT_TRUE(SaveSettingsIni(path, s));
  const PrivateProfile ini(ReadText(path));
  // With "%u", int32 -1 prints as 4294967295 and -2 as 4294967294.
  EXPECT_EQ(ini.GetString("audio", "driver"), "4294967295");  // "%u"
  EXPECT_EQ(ini.GetString("audio", "in1"), "4294967294");
  EXPECT_EQ(ini.GetString("midi", "outchan"), "4294967293");
  EXPECT_EQ(ini.GetString("audio", "buffer"), "-64");  // "%i"
  EXPECT_EQ(ini.GetString("audio", "sr"), "-48000");

  // Read back through the 32-bit reader, every value is what was saved, but for the rate and
  // buffer size, which no device runs with: they read as missing.
  StandaloneSettings back;
  // Read through 32 bits, 4294967295 wraps back to -1, so driver, in1 and outchan return their
  // saved negatives.
  LoadSettingsIni(path, back);
  // -64 and -48000 fall outside the accepted ranges, so the load takes 512 and 44100; the expected
  // record is set to match.
  s.mBufferSize = 512;
  s.mAudioSR = 44100;
  EXPECT_TRUE(back.Equals(s));
}

TEST(StandaloneSettings, RatesAndBufferSizesOutsideWhatRunsReadAsMissingWithALogLine) {
  struct Case {
    const char* sr;
    const char* buffer;
    int32_t expectedSr;
    int32_t expectedBuffer;
  };
  // Accepted ranges are 8000..384000 for the rate and 16..8192 for the buffer, both ends included;
  // each key is judged on its own, so a bad rate beside "256" still reads 256. "4294967295" wraps
  // to -1, outside 16..8192, and reads as 512.
  const Case cases[] = {
      {"100000000", "512", 44100, 512},    {"4410000", "256", 44100, 256}, {"7999", "15", 44100, 512},
      {"384001", "8193", 44100, 512},      {"8000", "16", 8000, 16},       {"384000", "8192", 384000, 8192},
      {"96000", "4294967295", 96000, 512},
  };
  const auto path = SettingsIniPath("Morva-7");
  for (const Case& c : cases) {
    WriteText(path, std::string("[audio]\nsr=") + c.sr + "\nbuffer=" + c.buffer + "\n");
    StandaloneSettings s;
    LoadSettingsIni(path, s);
    EXPECT_EQ(s.mAudioSR, c.expectedSr) << c.sr;
    EXPECT_EQ(s.mBufferSize, c.expectedBuffer) << c.buffer;
  }
  // Both log lines are searched for anywhere in the log, so their order does not matter.
  const std::string log = ReadText(std::filesystem::path(Logger::TempFolder()) / "morva7.log");
  EXPECT_NE(log.find("SettingsIni: [audio] sr=100000000 is outside 8000..384000"), std::string::npos) << log;
  EXPECT_NE(log.find("SettingsIni: [audio] buffer=-1 is outside 16..8192"), std::string::npos) << log;
}

TEST(StandaloneSettings, NumbersFollowTheReaderRules) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // Leading blanks and '+' are skipped, digits stop at the first non-digit ("12abc" gives 12,
  // "abc" gives 0), one pair of quotes is removed, and the value is cut to 32 bits: 4294967296
  // gives 0 and 2147483648 gives INT32_MIN.
  const Case cases[] = {{"48000", 48000},   {"  +256", 256},   {"-5", -5},
                        {"12abc", 12},      {"abc", 0},        {"\"96000\"", 96000},
                        {"4294967295", -1}, {"4294967296", 0}, {"2147483648", INT32_MIN}};
  for (const Case& c : cases) {
    const PrivateProfile ini(std::string("[audio]\nsr=") + c.text + "\n");
    EXPECT_EQ(ini.GetInt("audio", "sr", 7), c.expected) << c.text;
  }
  // Missing and empty numbers take the default.
  EXPECT_EQ(PrivateProfile("[audio]\nsr=\n").GetInt("audio", "sr", 7), 7);
  // Unlike "abc", which reads as 0, an empty or missing value takes the default.
  EXPECT_EQ(PrivateProfile("[audio]\n").GetInt("audio", "sr", 7), 7);
}

TEST(StandaloneSettings, ReaderIgnoresCaseTrimsAndStripsOnePairOfQuotes) {
  // Lines end in "\r\n"; the '\r' goes with the other trailing blanks, and "[ AUDIO ]" is trimmed
  // inside its brackets.
  const PrivateProfile ini(
      "; hand-edited\r\n"
      "[ AUDIO ]\r\n"
      "  InDev =   \"  Studio In  \"  \r\n"
      "OUTDEV='Main Out'\r\n"
      "sr\r\n"
      "driver=\"1'\r\n"
      "[midi]\r\n"
      "indev=\r\n"
      "[audio]\r\n"
      "buffer=64\r\n");
  // Names match without regard to case; the value is trimmed outside the quotes, then one matching
  // pair is removed, so the blanks inside stay.
  EXPECT_EQ(ini.GetString("audio", "indev"), "  Studio In  ");
  // A pair of single quotes is removed the same way.
  EXPECT_EQ(ini.GetString("Audio", "outdev"), "Main Out");
  EXPECT_EQ(ini.GetString("audio", "driver"), "\"1'");    // unmatched quotes stay
  EXPECT_EQ(ini.GetString("audio", "sr"), std::nullopt);  // a line without '=' holds no key
  EXPECT_EQ(ini.GetString("midi", "indev"), "");          // present and empty
  EXPECT_EQ(ini.GetString("midi", "outdev"), std::nullopt);
  // Only the first section of a name is read.
  EXPECT_EQ(ini.GetString("audio", "buffer"), std::nullopt);
}

TEST(StandaloneSettings, ACarriageReturnInsideAValueReadsAsTheBlankThatIsWrittenBack) {
  const auto path = SettingsIniPath("Morva-7");
  // The '\r' sits inside the value, not at the end of the line.
  WriteText(path, "[midi]\nindev=Keys\rPads\n");
  StandaloneSettings first, second;
  LoadSettingsIni(path, first);
  EXPECT_EQ(first.mMidiInDev, "Keys Pads");
  LoadSettingsIni(path, second);
  // The load wrote the blank back, so the second read finds the same name.
  EXPECT_TRUE(second.Equals(first));
}

// Keys already present match without regard to case ("SR" is sr) and keep their line; missing
// [audio] keys go at the end of that section, before its blank line; a new [midi] section follows
// the last section; the '#' line, "custom" and [extra] stay as they were.
TEST(StandaloneSettings, SavingRewritesKeysInPlaceAndKeepsEverythingElse) {
  const auto path = SettingsIniPath("Morva-7");
  WriteText(path,
            "# my notes\n"
            "[Audio]\n"
            "SR=96000\n"
            "custom=kept\n"
            "\n"
            "[extra]\n"
            "x=1\n");
  StandaloneSettings s;
  LoadSettingsIni(path, s);
  EXPECT_EQ(s.mAudioSR, 96000);
  EXPECT_EQ(
      ReadText(path),
      "# my notes\n"
      "[Audio]\n"
      "SR=96000\n"
      "custom=kept\n"
      "driver=0\nindev=Built-in Input\noutdev=Built-in Output\nin1=1\nin2=2\nout1=1\nout2=2\nbuffer=512\n"
      "\n"
      "[extra]\n"
      "x=1\n"
      "\n"
      "[midi]\nindev=no input\noutdev=no output\ninchan=0\noutchan=0\n");
}

TEST(StandaloneSettings, LongValuesSurviveALoadAndSave) {
  const auto path = SettingsIniPath("Morva-7");
  StandaloneSettings s;
  // 150 bytes of device name, multi-byte characters across the old 99-byte cut.
  std::string longName;
  while (longName.size() < 150) longName += "Ünterwelt-Gerät ";
  // The cut at 150 bytes can fall anywhere in the repeated text; "end" follows it, and all 153
  // bytes must come back unchanged.
  longName.resize(150);
  longName += "end";
  s.mAudioOutDev = longName;
  // Blanks at the ends, tabs and quote characters must come back as set, even though the reader
  // trims blanks and removes one pair of quotes.
  s.mAudioInDev = "  padded name  ";
  s.mMidiInDev =
      "Keyboard A MIDI 1\tKeyboard B MIDI 1\tPads C MIDI 1\tRack D MIDI 1\tControl E MIDI 1\t\"Q\"";
  s.mMidiOutDev = "\"quoted\"";
  ASSERT_TRUE(SaveSettingsIni(path, s));
  // The first round reads what SaveSettingsIni wrote, the second what that load wrote back.
  for (int round = 0; round < 2; ++round) {
    StandaloneSettings back;
    LoadSettingsIni(path, back);  // loads and writes back
    EXPECT_EQ(back.mAudioOutDev, longName);
    EXPECT_EQ(back.mAudioInDev, s.mAudioInDev);
    EXPECT_EQ(back.mMidiInDev, s.mMidiInDev);
    EXPECT_EQ(back.mMidiOutDev, s.mMidiOutDev);
  }
}

TEST(StandaloneSettings, NumbersDoNotFollowTheProcessLocale) {
  // The file must hold plain digits whatever locale the process has set.
  if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not installed";
  const auto path = SettingsIniPath("Morva-7");
  StandaloneSettings s;
  s.mAudioSR = 1234567;
  s.mBufferSize = 1024;
  SaveSettingsIni(path, s);
  // The locale goes back to "C" before the checks, so later tests run under it.
  std::setlocale(LC_ALL, "C");
  const std::string text = ReadText(path);
  EXPECT_NE(text.find("sr=1234567\n"), std::string::npos) << text;
  EXPECT_NE(text.find("buffer=1024\n"), std::string::npos) << text;
}

// Each case changes one field from the defaults: any field breaks Equals, an audio field breaks
// only SameAudio, a MIDI field only SameMidi, and CopyFrom must carry every field.
TEST(StandaloneSettings, ComparisonsCoverTheirFields) {
  const StandaloneSettings base;
  struct Case {
    const char* name;
    void (*change)(StandaloneSettings&);
    bool audio;
  };
  const Case cases[] = {
      {"driver", [](StandaloneSettings& s) { s.mAudioDriverType = 1; }, true},
      {"indev", [](StandaloneSettings& s) { s.mAudioInDev = "x"; }, true},
      {"outdev", [](StandaloneSettings& s) { s.mAudioOutDev = "x"; }, true},
      {"sr", [](StandaloneSettings& s) { s.mAudioSR = 48000; }, true},
      {"buffer", [](StandaloneSettings& s) { s.mBufferSize = 64; }, true},
      {"in1", [](StandaloneSettings& s) { s.mAudioInChanL = 3; }, true},
      {"in2", [](StandaloneSettings& s) { s.mAudioInChanR = 3; }, true},
      {"out1", [](StandaloneSettings& s) { s.mAudioOutChanL = 3; }, true},
      {"out2", [](StandaloneSettings& s) { s.mAudioOutChanR = 3; }, true},
      {"midi in", [](StandaloneSettings& s) { s.mMidiInDev = "x"; }, false},
      {"midi out", [](StandaloneSettings& s) { s.mMidiOutDev = "x"; }, false},
      {"inchan", [](StandaloneSettings& s) { s.mMidiInChan = 1; }, false},
      {"outchan", [](StandaloneSettings& s) { s.mMidiOutChan = 1; }, false},
  };
  for (const Case& c : cases) {
    StandaloneSettings changed;
    c.change(changed);
    EXPECT_FALSE(changed.Equals(base)) << c.name;
    // For an audio row c.audio is true, so SameAudio must be false and SameMidi true; the MIDI
    // rows flip both.
    EXPECT_EQ(changed.SameAudio(base), !c.audio) << c.name;
    EXPECT_EQ(changed.SameMidi(base), c.audio) << c.name;
    StandaloneSettings copy;
    copy.CopyFrom(changed);
    EXPECT_TRUE(copy.Equals(changed)) << c.name;
  }
}
