// A second, independent transcription of the parameter data (data/*.csv, data/*.json), kept
// as plain files and compared row by row with what the library declares: the 378 parameters
// (declared objects and parameter-table rows), the 24 named shapes at their breakpoints, the
// five key tables and the shared choice lists. A typo on either side shows up as a mismatch
// naming the index and the column; the data files were written without looking at the code.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include <nlohmann/json.hpp>

#include "params/IParam.h"
#include "params/ParamDeclarations.h"
#include "params/ParamKeyTables.h"
#include "params/ParamShapes.h"
#include "params/ParamSpec.h"

namespace {

using mv7::params::ShapeId;
using Row = std::map<std::string, std::string>;

// Resolved from __FILE__, so the data folder is the one beside this source file, whatever the
// working directory, as long as the source tree is still at the path the build used.
std::filesystem::path DataDir() { return std::filesystem::path(__FILE__).parent_path() / "data"; }

// Plain comma-separated rows with a header line; no field holds a comma or a quote.
std::vector<Row> ReadCsv(const char* fileName) {
  // EXPECT rather than ASSERT because an ASSERT cannot be used in a function that returns a value;
  // a missing file records a failure and yields no rows, which the callers' row-count ASSERTs then
  // stop on.
  std::ifstream in(DataDir() / fileName);
  EXPECT_TRUE(in) << "cannot open " << (DataDir() / fileName);
  std::vector<Row> rows;
  std::vector<std::string> header;
  std::string line;
  while (std::getline(in, line)) {
    // Drops the carriage return of CRLF files; otherwise the last field of every row would end in
    // '\r' and never equal the library's text.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::string field;
    std::istringstream ls(line);
    while (std::getline(ls, field, ',')) fields.push_back(field);
    // getline with a delimiter yields no empty field after a trailing comma ("a,b," gives two
    // fields), so the empty last field is added back to keep the count equal to the header's.
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    // The first line names the columns; every later row is stored keyed by those names.
    if (header.empty()) {
      header = fields;
      continue;
    }
    // A short or long row is reported but still kept with the columns both have; a later at() on a
    // column it lacks throws std::out_of_range, which gtest records as a failure of that test.
    EXPECT_EQ(fields.size(), header.size()) << fileName << ": " << line;
    Row row;
    for (size_t i = 0; i < header.size() && i < fields.size(); ++i) row[header[i]] = fields[i];
    rows.push_back(std::move(row));
  }
  return rows;
}

nlohmann::json ReadJson(const char* fileName) {
  std::ifstream in(DataDir() / fileName);
  EXPECT_TRUE(in) << "cannot open " << (DataDir() / fileName);
  // With exceptions off, bad JSON comes back as a discarded value instead of throwing; the
  // callers' is_object() ASSERT stops the test on it.
  return nlohmann::json::parse(in, nullptr, /*allow_exceptions=*/false);
}

// Splits the '|'-joined choice column; an empty column gives no items, and "a|b" gives two.
std::vector<std::string> SplitChoices(const std::string& s) {
  std::vector<std::string> out;
  if (s.empty()) return out;
  std::string item;
  std::istringstream ls(s);
  while (std::getline(ls, item, '|')) out.push_back(item);
  return out;
}

// No check of the end pointer: unparsable text reads as 0 and so surfaces as a mismatch against
// the library's value.
double Num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

std::string Fmt(double v) {
  std::ostringstream os;
  // Seventeen significant digits tell apart any two distinct doubles, so a report never shows two
  // equal-looking numbers.
  os.precision(17);
  os << v;
  return os.str();
}

// One mismatch per call, so the failure list reads as "where, which column, which values".
void Report(const std::string& where, const std::string& column, const std::string& expected,
            const std::string& actual) {
  // A non-fatal failure, so the test carries on and lists every mismatch, not just the first.
  ADD_FAILURE() << where << " column '" << column << "': transcribed \"" << expected << "\", library \""
                << actual << "\"";
}
void CompareText(const std::string& where, const char* column, const std::string& expected,
                 const std::string& actual) {
  if (expected != actual) Report(where, column, expected, actual);
}
void CompareNum(const std::string& where, const char* column, double expected, double actual) {
  // Written as a negated equality so that a NaN on either side is reported instead of passing.
  if (!(expected == actual)) Report(where, column, Fmt(expected), Fmt(actual));
}
// Curve values are computed (interpolation, powers, log2 round trips): equal up to rounding.
void CompareNear(const std::string& where, const char* column, double expected, double actual) {
  // Relative tolerance above magnitude 1, absolute below: an expected 20352.0833 allows about
  // 2.0e-5, an expected 0.008 allows 1e-9.
  const double tol = 1e-9 * std::max(1.0, std::fabs(expected));
  if (!(std::fabs(expected - actual) <= tol)) Report(where, column, Fmt(expected), Fmt(actual));
}

// Builds the name-to-id map from every named shape; two shapes with the same name would collapse
// into one entry, which the 24-entry check in NamedShapesMatchTheirBreakpoints catches.
std::map<std::string, ShapeId> ShapeIdsByName() {
  std::map<std::string, ShapeId> ids;
  for (int i = 0; i < mv7::params::kNumNamedShapes; ++i) {
    const auto id = static_cast<ShapeId>(i);
    ids[mv7::params::ShapeName(id)] = id;
  }
  return ids;
}

// Identifies a parameter's shape by comparing its type with typeid, so this tells named shapes
// apart only if each is its own type; were two to share one, the alphabetically first name in the
// ordered map would win.
std::string ShapeNameOf(const iplug::IParam& p, const std::map<std::string, ShapeId>& ids) {
  const auto& shape = p.GetShape();
  if (typeid(shape) == typeid(iplug::IParam::ShapeLinear)) return "linear";
  for (const auto& [name, id] : ids) {
    if (typeid(shape) == typeid(mv7::params::GetNamedShape(id))) return name;
  }
  // The fallback carries the implementation-defined type name so the mismatch says what was found.
  return std::string("unknown shape ") + typeid(shape).name();
}

class Transcription : public ::testing::Test {
 protected:
  // Parameters are declared once for the whole suite: a vector of kNumParams default-constructed
  // parameters is made first and then handed to DeclareAllParams.
  static void SetUpTestSuite() {
    sParams = std::make_unique<std::vector<iplug::IParam>>(mv7::params::kNumParams);
    mv7::params::DeclareAllParams(*sParams);
  }
  static void TearDownTestSuite() { sParams.reset(); }
  // Unchecked indexing; DeclaredParametersMatchRowByRow range-checks the index before calling it.
  static const iplug::IParam& Param(int i) { return (*sParams)[static_cast<size_t>(i)]; }

  static std::unique_ptr<std::vector<iplug::IParam>> sParams;
};
std::unique_ptr<std::vector<iplug::IParam>> Transcription::sParams;

// Every column of every declared parameter: name, group, kind, range, default, step, label,
// shape, unit code, flags and the display text of each value.
TEST_F(Transcription, DeclaredParametersMatchRowByRow) {
  const auto rows = ReadCsv("params.csv");
  // Row count must equal the library's parameter count before any row is compared.
  ASSERT_EQ(rows.size(), static_cast<size_t>(mv7::params::kNumParams));
  const auto shapeIds = ShapeIdsByName();
  for (const Row& r : rows) {
    // atoi gives 0 for a non-numeric index, so a garbled index is compared against parameter 0.
    const int i = std::atoi(r.at("index").c_str());
    ASSERT_TRUE(i >= 0 && i < mv7::params::kNumParams) << r.at("index");
    const iplug::IParam& p = Param(i);
    const std::string where = "param " + std::to_string(i) + " (" + r.at("name") + ")";
    CompareText(where, "name", r.at("name"), p.Name());
    CompareText(where, "group", r.at("group"), p.Group());
    // Types other than enum and float are spelled out by number so the mismatch shows which one.
    const std::string kind = p.Type() == iplug::kTypeEnum    ? "enum"
                             : p.Type() == iplug::kTypeFloat ? "float"
                                                             : "type " + std::to_string(p.Type());
    CompareText(where, "kind", r.at("kind"), kind);
    CompareNum(where, "min", Num(r.at("min")), p.MinValue());
    CompareNum(where, "max", Num(r.at("max")), p.MaxValue());
    CompareNum(where, "default", Num(r.at("default")), p.DefaultValue());
    CompareNum(where, "step", Num(r.at("step")), p.Step());
    CompareText(where, "label", r.at("label"), p.Label());
    CompareText(where, "shape", r.at("shape"), ShapeNameOf(p, shapeIds));
    CompareText(where, "unit", r.at("unit"), std::to_string(p.Unit()));
    CompareText(where, "flags", r.at("flags"), std::to_string(p.Flags()));

    // The display texts are joined with '|' exactly as the CSV writes them, and each text's value
    // must equal its position.
    const auto choices = SplitChoices(r.at("choices"));
    std::string got;
    for (int t = 0; t < p.NDisplayTexts(); ++t) {
      const auto* dt = p.DisplayTextAt(t);
      if (t) got += '|';
      got += dt->text;
      if (dt->value != t) Report(where, "choice value", std::to_string(t), Fmt(dt->value));
    }
    CompareText(where, "choices", r.at("choices"), got);
    // For an enum with max 3 the data must list four choices.
    if (r.at("kind") == "enum") {
      // An enumerated parameter has one text per value 0..n-1 (checked on the data itself too).
      EXPECT_EQ(choices.size(), static_cast<size_t>(Num(r.at("max")) + 1)) << where;
    }
  }
}

// The parameter-table rows: range, default, stepped and value count, and a curve exactly for
// the shaped rows, computing that row's shape.
TEST_F(Transcription, ParameterTableRowsMatchRowByRow) {
  const auto rows = ReadCsv("params.csv");
  ASSERT_EQ(rows.size(), static_cast<size_t>(mv7::params::kNumParams));
  const auto shapeIds = ShapeIdsByName();
  for (const Row& r : rows) {
    const int i = std::atoi(r.at("index").c_str());
    const auto& built = mv7::params::GetParamSpec(i);
    const std::string where = "table row " + std::to_string(i) + " (" + r.at("name") + ")";
    const bool isEnum = r.at("kind") == "enum";
    // The same CSV rows are checked a second time against the parameter-table entry built for each
    // index.
    CompareNum(where, "min", Num(r.at("min")), built.minValue);
    CompareNum(where, "max", Num(r.at("max")), built.maxValue);
    CompareNum(where, "default", Num(r.at("default")), built.defaultValue);
    CompareText(where, "isStepped", isEnum ? "true" : "false", built.isStepped ? "true" : "false");
    // Enums are stepped with max+1 steps (max 3 gives 4); floats are unstepped with a count of 0.
    CompareNum(where, "stepCount", isEnum ? Num(r.at("max")) + 1 : 0, built.stepCount);

    const std::string& shape = r.at("shape");
    const bool shaped = shape != "linear";
    // A curve must exist exactly when the shape is not linear; when either side lacks one the
    // sampling below is skipped, since the mismatch is already reported.
    CompareText(where, "curve present", shaped ? "yes" : "no", built.curve ? "yes" : "no");
    if (!shaped || !built.curve) continue;
    const auto it = shapeIds.find(shape);
    if (it == shapeIds.end()) {
      Report(where, "shape name", shape, "no shape of that name");
      continue;
    }
    // Twenty-one samples, x = 0, 0.05, ..., 1, each compared with the named shape evaluated over
    // the row's own range.
    for (int k = 0; k <= 20; ++k) {
      const double x = k / 20.0;
      CompareNear(where + " at x=" + Fmt(x), "curve",
                  mv7::params::ShapeToValue(it->second, x, built.minValue, built.maxValue),
                  built.curve(x, built.minValue, built.maxValue));
    }
  }
}

// The 24 named shapes: name, parameters, display kind, and every breakpoint of every table
// (forward at each point and each segment's middle, inverse at each point).
TEST_F(Transcription, NamedShapesMatchTheirBreakpoints) {
  const auto data = ReadJson("shapes.json");
  ASSERT_TRUE(data.is_object());
  const auto params = ReadCsv("params.csv");
  ASSERT_EQ(params.size(), static_cast<size_t>(mv7::params::kNumParams));
  const auto shapeIds = ShapeIdsByName();
  // Both the transcription and the library must hold 24 shapes; a smaller name map means duplicate
  // names.
  ASSERT_EQ(data["shapes"].size(), 24u);
  EXPECT_EQ(shapeIds.size(), 24u) << "shape names are not distinct";

  for (const auto& s : data["shapes"]) {
    const std::string name = s["name"];
    const auto found = shapeIds.find(name);
    if (found == shapeIds.end()) {
      Report(name, "name", name, "no shape of that name");
      continue;
    }
    const ShapeId id = found->second;
    CompareNum(name, "display kind", s["display_kind"].get<int>(), mv7::params::ShapeDisplayKind(id));
    // Which parameters carry the shape (both parts).
    std::vector<int> carriers;
    // Carriers are collected in CSV order, so the shape file's list must match in order, not just
    // as a set.
    for (const Row& r : params) {
      if (r.at("shape") == name) carriers.push_back(std::atoi(r.at("index").c_str()));
    }
    const auto listed = s["params"].get<std::vector<int>>();
    if (carriers != listed) {
      Report(name, "parameters (shape table vs parameter table, both transcribed)",
             nlohmann::json(listed).dump(), nlohmann::json(carriers).dump());
    }
    // Each listed parameter must actually be declared with this shape.
    for (int index : listed) {
      if (ShapeNameOf(Param(index), shapeIds) != name) {
        Report(name, "shape declared on parameter " + std::to_string(index), name,
               ShapeNameOf(Param(index), shapeIds));
      }
    }
    // The range comes from the first carrier's row, taking row position as the parameter index.
    const Row& owner = params[static_cast<size_t>(listed.front())];
    const double lo = Num(owner.at("min"));
    const double hi = Num(owner.at("max"));

    // Cutoff points are stored in percent, hence the division by 100; forward, CutoffNormToHz and
    // inverse must all hit each point.
    if (s["curve"] == "VcfCutoffCurve") {
      const auto& t = data["tables"]["VcfCutoff"];
      for (size_t i = 0; i < t["x"].size(); ++i) {
        const double x = t["x"][i].get<double>() / 100.0;
        const double y = t["y"][i].get<double>();
        const std::string where = name + " point " + std::to_string(i);
        CompareNear(where, "forward", y, mv7::params::ShapeToValue(id, x, lo, hi));
        CompareNear(where, "CutoffNormToHz", y, mv7::params::CutoffNormToHz(x, lo, hi));
        CompareNear(where, "inverse", x, mv7::params::ShapeToNormalized(id, y, lo, hi));
      }
      continue;
    }
    if (s["curve"] != "table") continue;  // the two formulas: see FormulaShapes

    const std::string tableName = s["table"];
    const auto& t = data["tables"][tableName];
    const auto xs = t["x"].get<std::vector<double>>();
    const auto ys = t["y"].get<std::vector<double>>();
    // Tables flagged "percent" store x from 0 to 100; others from 0 to 1.
    const double scale = t["percent"].get<bool>() ? 100.0 : 1.0;
    const bool geometric = s["interp"] == "geometric";
    const bool topRule = s["top_rule"].get<bool>();
    const std::string clamp = s["clamp"];
    // Mirrors the shape's clamp: "range" limits y to the owner's min..max, "unit" to 0..1,
    // anything else leaves it.
    auto clampY = [&](double y) {
      if (clamp == "range") return std::min(hi, std::max(lo, y));
      if (clamp == "unit") return std::min(1.0, std::max(0.0, y));
      return y;
    };
    for (size_t i = 0; i < xs.size(); ++i) {
      const std::string where = name + " (table " + tableName + ") point " + std::to_string(i);
      CompareNear(where, "y", clampY(ys[i]), mv7::params::ShapeToValue(id, xs[i] / scale, lo, hi));
      if (i > 0) {
        const double y0 = ys[i - 1], y1 = ys[i];
        // A geometric midpoint only on strictly rising segments starting above 0, except that
        // Lfo1RateShape is always geometric; 63.4 and 108.6 give about 82.98, while a segment
        // starting at 0 and ending at 20 gives 10.
        const bool useGeo = geometric && (name == "Lfo1RateShape" || (y1 > y0 && y0 > 0));
        const double mid = useGeo ? std::sqrt(y0 * y1) : 0.5 * (y0 + y1);
        CompareNear(where + " segment middle", "y", clampY(mid),
                    mv7::params::ShapeToValue(id, 0.5 * (xs[i - 1] + xs[i]) / scale, lo, hi));
      }
      // Inverse: the left end of a flat run; the top rule sends the last value to 1.
      double expectedX;
      // Any value at or below the first point inverts to 0, including a flat run at the start.
      if (ys[i] <= ys.front()) {
        expectedX = 0.0;
      } else if (topRule && ys[i] >= ys.back()) {
        expectedX = 1.0;
      } else {
        // Finds the first point whose value is at or above this one, which is the left end of a
        // flat run; with ys 0, 5, 5, 9 the second 5 inverts to the first 5's x. The scan stops at
        // i at the latest.
        size_t j = 1;
        while (ys[j] < ys[i]) ++j;
        expectedX = xs[j] / scale;
      }
      CompareNear(where, "inverse", expectedX, mv7::params::ShapeToNormalized(id, ys[i], lo, hi));
    }
  }
}

// The two formula shapes, from their formulas: LFO2 rate min * (max/min)^(x^0.33), pulse
// width 50 * (1 - x).
TEST_F(Transcription, FormulaShapes) {
  for (double x : {0.0, 0.1, 0.25, 0.5, 0.75, 1.0}) {
    const std::string where = "x=" + Fmt(x);
    // At x=0 this gives 0.016, at x=1 16; 1 Hz inverts to (ln 62.5 / ln 1000)^(1/0.33), about
    // 0.2112, since 1/0.016 is 62.5.
    CompareNear("Lfo2RateShape " + where, "forward", 0.016 * std::pow(1000.0, std::pow(x, 0.33)),
                mv7::params::ShapeToValue(ShapeId::Lfo2Rate, x, 0.016, 16.0));
    CompareNear("PulseWidthShape " + where, "forward", 50.0 * (1.0 - x),
                mv7::params::ShapeToValue(ShapeId::PulseWidth, x, 0.0, 50.0));
  }
  EXPECT_NEAR(mv7::params::ShapeToNormalized(ShapeId::Lfo2Rate, 1.0, 0.016, 16.0), 0.211210, 1e-6);
}

// The five key tables, entry by entry, in order.
TEST_F(Transcription, KeyTablesMatchEntryByEntry) {
  const auto rows = ReadCsv("param_keys.csv");
  // The key CSV holds 141 rows across all five tables.
  ASSERT_EQ(rows.size(), 141u);
  const std::map<std::string, mv7::params::ParamKeyTable> tables = {
      {"kPatchParamKeys", mv7::params::kPatchParamKeys}, {"kToneParamKeys", mv7::params::kToneParamKeys},
      {"kToneSyncKeys", mv7::params::kToneSyncKeys},     {"kStateSyncKeys", mv7::params::kStateSyncKeys},
      {"kLfo2SyncKeys", mv7::params::kLfo2SyncKeys},
  };
  std::map<std::string, size_t> counts;
  for (const Row& r : rows) {
    const std::string& name = r.at("table");
    const auto it = tables.find(name);
    ASSERT_NE(it, tables.end()) << name;
    // Each row names its table and its position in it, so rows may come in any order.
    const size_t entry = static_cast<size_t>(std::atoi(r.at("entry").c_str()));
    ++counts[name];
    const std::string where = name + " entry " + std::to_string(entry);
    // A row past the end of the library's table is reported as missing and skipped.
    if (entry >= it->second.size()) {
      Report(where, "entry", r.at("key"), "missing");
      continue;
    }
    const auto& e = it->second[entry];
    CompareText(where, "index", r.at("index"), std::to_string(e.paramIndex));
    // A null key is shown as "(null)" so a null can be matched in the CSV.
    CompareText(where, "key", r.at("key"), e.key ? e.key : "(null)");
  }
  // Per-table counts catch library entries the CSV never mentions; operator[] gives 0 for a table
  // with no rows at all.
  for (const auto& [name, table] : tables) {
    CompareNum(name, "entry count", static_cast<double>(counts[name]), static_cast<double>(table.size()));
  }
  EXPECT_EQ(mv7::params::kPatchKeysWithoutEffects, 33);
}

// The shared choice lists: effect types and sync divisions.
TEST_F(Transcription, ChoiceListsMatch) {
  const auto data = ReadJson("choice_lists.json");
  ASSERT_TRUE(data.is_object());
  const auto fx = data["effect_types"].get<std::vector<std::string>>();
  ASSERT_EQ(fx.size(), static_cast<size_t>(mv7::params::kNumEffectTypeTexts));
  for (size_t i = 0; i < fx.size(); ++i) {
    CompareText("effect type " + std::to_string(i), "text", fx[i], mv7::params::kEffectTypeTexts[i]);
  }
  const auto sync = data["sync_divisions"].get<std::vector<std::string>>();
  ASSERT_EQ(sync.size(), static_cast<size_t>(mv7::params::kNumSyncDivisions));
  for (size_t i = 0; i < sync.size(); ++i) {
    CompareText("sync division " + std::to_string(i), "text", sync[i], mv7::params::kSyncDivisionTexts[i]);
  }
  // The default sync division must be the quarter note.
  EXPECT_EQ(std::string(mv7::params::kSyncDivisionTexts[mv7::params::kDefaultSyncDivision]), "1/4");
}

}  // namespace
