// The report's files for a folder: the contact sheet and the feature map as PNGs of the expected
// size with the patches' spectrograms and labels drawn, the CSV with a row per patch and its
// nearest neighbour, and the WAVs as the tool writes them (header, length, samples).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Fixtures.h"
#include "common/ProgramRun.h"
#include "presets/PresetPaths.h"
#include "tools/factory-check/Picture.h"
#include "tools/factory-check/Report.h"
#include "tools/factory-check/Wav.h"

namespace mv7::factorycheck::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Report, AFolderGetsItsSheetMapMeasuresAndSounds) {
  const std::vector<RenderJob> jobs = InstallFixtures();
  std::vector<PatchReport> patches;
  for (std::size_t i : {1u, 2u}) patches.push_back(RunJob(jobs[i]));  // the bass and the pluck
  const RenderJob missing{"Bass/Gone & Back.mvp", "bassLine", Kind::Sustained, false, 36, false, 0.0, ""};
  patches.push_back(RunJob(missing));

  const fs::path out = presets::GetPresetRoot().parent_path() / "report";
  std::string error;
  ASSERT_TRUE(WriteFolderReport(out, "Bass", patches, error)) << error;

  unsigned w = 0, h = 0;
  ASSERT_TRUE(mv7::test::PngSize(out / "Bass" / "sheet.png", w, h));
  EXPECT_EQ(w, 4u * 320u);
  EXPECT_EQ(h, 140u) << "one row of cells";
  ASSERT_TRUE(mv7::test::PngSize(out / "Bass" / "map.png", w, h));
  EXPECT_EQ(w, 480u);

  const std::vector<std::string> csv = Lines(mv7::test::ReadText(out / "Bass" / "measures.csv"));
  ASSERT_EQ(csv.size(), 4u);
  EXPECT_EQ(csv[0].rfind("path,kind,keyMode,peakDb,heldRmsDb,loudnessLkfs,", 0), 0u);
  EXPECT_NE(csv[0].find(",band31,"), std::string::npos);
  EXPECT_EQ(csv[1].rfind("Bass/Test Bass.mvp,sustained,0,", 0), 0u) << csv[1];
  EXPECT_NE(csv[1].find(",Mallet & Bell/Test Pluck.mvp,"), std::string::npos) << "its nearest neighbour";
  EXPECT_NE(csv[3].find("Failed to open file: "), std::string::npos) << csv[3];

  // A WAV per rendered patch, none for the one that did not load.
  EXPECT_TRUE(fs::exists(out / "Bass" / "wav" / "Test Bass.wav"));
  EXPECT_TRUE(fs::exists(out / "Bass" / "wav" / "Test Pluck.wav"));
  EXPECT_FALSE(fs::exists(out / "Bass" / "wav" / "Gone _ Back.wav"));
}

TEST(Report, WavFilesAsWritten) {
  Render r;
  r.left = {0.0, 0.5, -1.0, 2.0, std::nan("")};
  r.right = {1.0, -0.5, 0.25, -3.0, 0.0};
  const fs::path file = presets::GetPresetRoot().parent_path() / "x.wav";
  std::string error;
  ASSERT_TRUE(WriteWav(file, r, 10.0, error)) << error;
  const std::string b = mv7::test::ReadText(file);
  ASSERT_EQ(b.size(), 44u + 5u * 4u);
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(b.substr(36, 4), "data");
  const auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
  };
  const auto s16 = [&](std::size_t frame, int channel) {
    const std::size_t at = 44 + frame * 4 + channel * 2;
    return static_cast<std::int16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1])
                                                                             << 8);
  };
  EXPECT_EQ(u32(24), 48000u);
  EXPECT_EQ(u32(40), 20u);
  EXPECT_EQ(s16(0, 1), 32767);
  EXPECT_EQ(s16(1, 0), 16384);
  EXPECT_EQ(s16(2, 0), -32767);
  EXPECT_EQ(s16(3, 0), 32767) << "held to full scale";
  EXPECT_EQ(s16(3, 1), -32767);
  EXPECT_EQ(s16(4, 0), 0) << "not a number is written as silence";
  ASSERT_TRUE(WriteWav(file, r, 2.0 / 48000.0, error));
  EXPECT_EQ(mv7::test::ReadText(file).size(), 44u + 2u * 4u) << "cut to the seconds asked for";
  // A regular file where a folder of the path should be.
  EXPECT_FALSE(WriteWav(file / "x.wav", r, 1.0, error));
  EXPECT_NE(error.find(file.string()), std::string::npos) << error;
}

TEST(Report, PicturesLabelsAndSpectrograms) {
  Picture p(40, 10);
  const Rgb white{255, 255, 255};
  EXPECT_EQ(p.Text(1, 1, "Ab", white), 13) << "two characters of six pixels";
  EXPECT_EQ(p.At(1, 2), white) << "A's left stroke";
  EXPECT_EQ(p.At(3, 1), white) << "A's top";
  EXPECT_EQ(p.At(3, 4), white) << "A's bar";
  EXPECT_EQ(p.At(3, 5), Rgb{}) << "A is open below its bar";
  p.Set(-1, 100, white);  // outside: left out
  EXPECT_EQ(HeatColour(-100.0), Rgb{});
  EXPECT_EQ(HeatColour(0.0), white);
  EXPECT_EQ(HeatColour(-200.0), Rgb{});

  // A 1 kHz sine lights the row of 1 kHz on the log axis (30 Hz .. 20 kHz) and little else.
  Render r;
  for (int i = 0; i < 48000; ++i)
    r.left.push_back(0.5 * std::sin(2 * 3.141592653589793 * 1000.0 * i / 48000.0));
  r.right = r.left;
  const Picture s = Spectrogram(r, 20, 100, 1.0);
  const int row = 100 - 1 - static_cast<int>(std::log(1000.0 / 30.0) / std::log(20000.0 / 30.0) * 100);
  const Rgb hot = s.At(10, row), cold = s.At(10, 5);
  EXPECT_GT(hot.r + hot.g, 300) << "near 0 dB: yellow to white";
  EXPECT_LT(cold.r + cold.g + cold.b, 200) << "far from the tone: dark";
}

}  // namespace
}  // namespace mv7::factorycheck::test
