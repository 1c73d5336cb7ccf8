// The two diagnostic dumps: their exact line layout, that they parse, and that their numbers
// never follow the user's locale.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "DeclaredParams.h"
#include "common/TestEnv.h"
#include "params/ParamDeclarations.h"

using namespace mv7::params;
using mv7::params::test::DeclaredParams;

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A locale with a decimal comma, when the machine has one.
bool UseCommaLocale() {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
    if (std::setlocale(LC_ALL, name)) return true;
  return false;
}

}  // namespace

// The schema is a JSON array written one object per line: an opening "[" line, one line for each
// of the 378 parameters and a closing "]" line, which together make the 380 lines checked here.
TEST(ParamDumps, SchemaLayout) {
  const std::string text = ParamSchemaText(DeclaredParams());
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const auto lines = Lines(text);
  ASSERT_EQ(lines.size(), 380u);
  EXPECT_EQ(lines.front(), "[");
  EXPECT_EQ(lines.back(), "]");
  EXPECT_EQ(lines[1],
            "  {\"id\":0, \"name\":\"Master\", \"type\":\"float\", \"min\":-30.000000, "
            "\"max\":0.000000, \"default\":-12.000000, \"display_type\":0, \"rate\":\"control\", "
            "\"default_normalized\":0.59999999999999998},");
  // The cutoff's normalised default is formatted here with the same "%.17g" rather than written as
  // a literal, because it comes from the parameter's shape and not from a linear map; only the
  // formatting is under test.
  EXPECT_EQ(
      lines[1 + 29],
      "  {\"id\":29, \"name\":\"Upper VCF Cutoff\", \"type\":\"float\", \"min\":5.000000, "
      "\"max\":30000.000000, \"default\":4000.000000, \"display_type\":1, "
      "\"rate\":\"control\", \"default_normalized\":" +
          [] {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.17g", DeclaredParams()[29].DefaultValue(true));
            return std::string(buf);
          }() +
          "},");
  EXPECT_EQ(lines[378].back(), '}');  // no comma after the last object
  // Every object line before the last one must end with "}," so that the array stays valid JSON.
  for (size_t i = 1; i < 378; ++i) EXPECT_EQ(lines[i].substr(lines[i].size() - 2), "},") << i;
}

TEST(ParamDumps, SchemaParsesWithOneEntryPerParameter) {
  // With allow_exceptions false, bad input gives a discarded value instead of throwing, which is
  // why the next line checks is_discarded before anything is indexed.
  const auto json = nlohmann::json::parse(ParamSchemaText(DeclaredParams()), nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  ASSERT_TRUE(json.is_array());
  ASSERT_EQ(json.size(), 378u);
  for (int i = 0; i < 378; ++i) {
    EXPECT_EQ(json[i]["id"], i);
    EXPECT_EQ(json[i]["name"], DeclaredParams()[i].Name());
    EXPECT_EQ(json[i]["rate"], "control");
  }
  EXPECT_EQ(json[3]["type"], "enum");
  EXPECT_EQ(json[3]["max"], 3.0);
  EXPECT_EQ(json[38]["display_type"], 6);
  // Normalised defaults lose their last bits in a text round trip, hence the ULP-tolerant
  // comparison.
  EXPECT_DOUBLE_EQ(json[182]["default_normalized"].get<double>(), 8.0 / 21.0);
  EXPECT_DOUBLE_EQ(json[189]["default_normalized"].get<double>(), 0.0);
}

TEST(ParamDumps, CurvesLayoutAndContent) {
  const std::string text = ParamCurvesText(DeclaredParams());
  const auto lines = Lines(text);
  // The 384 lines are "{", samples_per_param, norm_values, "params": [, one row per parameter, "
  // ]" and "}".
  ASSERT_EQ(lines.size(), 384u);
  EXPECT_EQ(lines[0], "{");
  EXPECT_EQ(lines[1], "  \"samples_per_param\": 21,");
  // The sample points k / 20 are written with 17 significant digits, so 0.05 shows its binary
  // error as 0.050000000000000003.
  EXPECT_EQ(lines[2].substr(0, 46), "  \"norm_values\": [0, 0.050000000000000003, 0.1");
  EXPECT_EQ(lines[2].substr(lines[2].size() - 5), ", 1],");
  EXPECT_EQ(lines[3], "  \"params\": [");
  // Curve values are printed in shortest form (-30, -28.5), unlike the schema's six decimals.
  // Master is linear over -30..0, so its 21 samples step by 1.5.
  EXPECT_EQ(lines[4],
            "    {\"id\": 0, \"name\": \"Master\", \"min\": -30, \"max\": 0, \"default\": -12, "
            "\"real\": [-30, -28.5, -27, -25.5, -24, -22.5, -21, -19.5, -18, -16.5, -15, -13.5, -12, "
            "-10.5, -9, -7.5, -6, -4.5, -3, -1.5, 0]},");
  EXPECT_EQ(lines[382], "  ]");
  EXPECT_EQ(lines[383], "}");
  EXPECT_EQ(text.back(), '\n');

  const auto json = nlohmann::json::parse(text, nullptr, false);
  ASSERT_FALSE(json.is_discarded());
  EXPECT_EQ(json["samples_per_param"], 21);
  ASSERT_EQ(json["norm_values"].size(), 21u);
  ASSERT_EQ(json["params"].size(), 378u);
  for (int i = 0; i < 378; ++i) {
    const auto& row = json["params"][i];
    EXPECT_EQ(row["id"], i);
    ASSERT_EQ(row["real"].size(), 21u);
    for (int k = 0; k <= 20; ++k)  // 17 digits carry a double exactly
      EXPECT_EQ(row["real"][k].get<double>(), DeclaredParams()[i].ValueFromNormalized(k / 20.0));
  }
  EXPECT_EQ(json["params"][38]["real"][10], 206.625);  // Upper ENV1 Attack at half way
  EXPECT_EQ(json["params"][3]["real"][10], 2);         // Key Mode: round(1.5)
}

// A desktop toolkit sets the user's locale at start-up; the dumps must not change with it.
TEST(ParamDumps, NumbersIgnoreTheLocale) {
  // Both reference dumps are taken under the locale the test process starts in, before any locale
  // is switched.
  const std::string schema = ParamSchemaText(DeclaredParams());
  const std::string curves = ParamCurvesText(DeclaredParams());
  if (!UseCommaLocale()) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  // setlocale only changes the C library. Installing the same name as the C++ global locale makes
  // streams format with the comma too, so every formatting path in the dumps is exposed to it.
  std::locale::global(std::locale(std::setlocale(LC_ALL, nullptr)));
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 0.5);
  ASSERT_EQ(std::string(probe), "0,5");  // the locale is really in force
  EXPECT_EQ(ParamSchemaText(DeclaredParams()), schema);
  EXPECT_EQ(ParamCurvesText(DeclaredParams()), curves);
  std::locale::global(std::locale::classic());
  std::setlocale(LC_ALL, "C");
}

TEST(ParamDumps, WritesTheRequestedFiles) {
  const auto dir = mv7::test::MakeTempDir("dumps");
  ::unsetenv("MV7_DUMP_SCHEMA_PATH");
  ::unsetenv("MV7_DUMP_CURVES_PATH");
  // With neither variable set, nothing is written and the call reports false.
  EXPECT_FALSE(WriteRequestedParamDumps(DeclaredParams()));

  const auto schema = dir / "schema.json";
  ::setenv("MV7_DUMP_SCHEMA_PATH", schema.c_str(), 1);
  // Only the schema variable is set, so only the schema file appears and the call reports true.
  EXPECT_TRUE(WriteRequestedParamDumps(DeclaredParams()));
  EXPECT_EQ(ReadAll(schema), ParamSchemaText(DeclaredParams()));
  EXPECT_FALSE(std::filesystem::exists(dir / "curves.json"));

  const auto curves = dir / "curves.json";
  ::setenv("MV7_DUMP_CURVES_PATH", curves.c_str(), 1);
  // The schema file is deleted first, so the next comparison proves that the second call wrote it
  // again.
  std::filesystem::remove(schema);
  EXPECT_TRUE(WriteRequestedParamDumps(DeclaredParams()));
  EXPECT_EQ(ReadAll(schema), ParamSchemaText(DeclaredParams()));
  EXPECT_EQ(ReadAll(curves), ParamCurvesText(DeclaredParams()));
}

// A file that cannot be created is skipped; the other is still written.
TEST(ParamDumps, AnUnwritablePathIsSkipped) {
  const auto dir = mv7::test::MakeTempDir("dumps");
  // Because a regular file sits where the schema's parent folder would have to be, creating the
  // schema file has to fail.
  std::ofstream(dir / "plain-file") << "x";  // a file where a folder would have to be
  ::setenv("MV7_DUMP_SCHEMA_PATH", (dir / "plain-file" / "schema.json").c_str(), 1);
  ::setenv("MV7_DUMP_CURVES_PATH", (dir / "curves.json").c_str(), 1);
  // The call still reports true because the curves file was written. The file that stood in the
  // way is left with its single "x".
  EXPECT_TRUE(WriteRequestedParamDumps(DeclaredParams()));
  EXPECT_EQ(ReadAll(dir / "plain-file"), "x");
  EXPECT_EQ(ReadAll(dir / "curves.json"), ParamCurvesText(DeclaredParams()));
}
