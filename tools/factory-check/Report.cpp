/*
 * Turns one folder's checked patches into the files a person reviews. RunJob renders, measures and
 * checks a single job into a PatchReport. WriteFolderReport then standardises the folder's
 * features once and reuses those scores for the nearest-neighbour column in measures.csv, the
 * closest pairs, and the two-axis map from MainAxes. The files are written in a fixed order:
 * measures.csv, closest.csv, each WAV while the spectrogram sheet is drawn, sheet.png, then
 * map.png. The first failure returns false, and the files written before it stay on disk.
 */
#include "tools/factory-check/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <tuple>

#include "presets/PresetPaths.h"
#include "support/FileIo.h"
#include "tools/factory-check/Picture.h"
#include "tools/factory-check/Wav.h"

namespace mv7::factorycheck {

namespace {

// Sheet cells are 320 by 128 pixels, with a 12-pixel label strip above each and four cells to a
// row; the map is 480 pixels square.
constexpr int kCellWidth = 320, kCellHeight = 128, kLabelHeight = 12, kColumns = 4, kMapSize = 480;
constexpr std::size_t kClosestPairs = 10;
const Rgb kBackground{24, 24, 28}, kLabel{230, 230, 230}, kFault{255, 90, 80};

// Three decimals, so 1.23456 is written as "1.235".
std::string Num(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3f", v);  // the C locale's point: the tool sets no locale
  return buf;
}
// An absent figure becomes an empty field, so every row keeps the header's column count.
std::string Opt(const std::optional<double>& v) { return v ? Num(*v) : std::string(); }

std::string Field(const std::string& text) {
  // Only text holding a comma, a quote or a newline is quoted, and inner quotes are doubled: a"b,c
  // becomes "a""b,c".
  if (text.find_first_of(",\"\n") == std::string::npos) return text;
  std::string q = "\"";
  for (char c : text) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// The file name a patch's WAV gets: its name with anything but letters, digits, space, '-' and
// '_' made '_', so no path element comes from a name.
std::string WavName(const std::string& path) {
  // A name "A/B" gives "A_B.wav", so the file always lands directly in the wav folder.
  std::string n = NameOf(path);
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' && c != '-' && c != '_') c = '_';
  return n + ".wav";
}

// Where a phrase's sustain centroid belongs (Hz): a bass line's weight sits low, a lead's
// edge high, effects and drums anywhere audible. A patch outside its band is not failed, but a
// person looks at it in the CSV.
struct CentroidBand {
  // The phrase name is matched exactly against the job's phrase; the first matching entry wins.
  const char* phrase;
  double lo, hi;
};
constexpr CentroidBand kCentroidBands[] = {
    {"bassLine", 80.0, 1500.0}, {"heldChord", 250.0, 3500.0},     {"leadLine", 400.0, 4500.0},
    {"oneNote", 100.0, 8000.0}, {"repeatedNotes", 400.0, 6000.0}, {"arpChord", 300.0, 5000.0},
};

// "in 250-3500", "below 250-3500" or "above 250-3500"; empty for an unknown phrase.
std::string CentroidAgainstBand(const std::string& phrase, double hz) {
  // The band's ends count as inside: for heldChord, 250 Hz gives "in 250-3500" and 200 Hz gives
  // "below 250-3500".
  for (const CentroidBand& b : kCentroidBands) {
    if (phrase != b.phrase) continue;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s %.0f-%.0f",
                  hz < b.lo   ? "below"
                  : hz > b.hi ? "above"
                              : "in",
                  b.lo, b.hi);
    return buf;
  }
  return {};
}

// Which of the check's renders covered the patch: pitch, velocity, arpeggiator step, each part of
// a layered key mode, the load after another patch.
std::string CoverageFlags(const PatchReport& p) {
  // Space-separated in a fixed order, for example "pitch velocity load".
  std::string flags;
  const auto add = [&](bool on, const char* flag) {
    if (on) flags += (flags.empty() ? "" : " ") + std::string(flag);
  };
  add(p.figures.pitchErrorCents.has_value(), "pitch");
  add(p.figures.velocityGainDb.has_value(), "velocity");
  add(p.figures.stepPeriodicity.has_value(), "arp");
  // A single part gain does not count; "parts" needs at least two.
  add(p.figures.partGainsDb.size() > 1, "parts");
  add(p.figures.loadDeltaDb.has_value(), "load");
  return flags;
}

}  // namespace

// Features are computed only when the patch loaded; otherwise they stay the zero vector. Bounds
// are checked on the figures either way.
PatchReport RunJob(const RenderJob& job) {
  PatchReport p;
  p.job = job;
  p.renders = RenderJobAll(job);
  p.figures = Measure(job, p.renders);
  if (p.renders.loadError.empty()) p.features = ComputeFeatures(p.renders.main);
  p.failures = CheckBounds(job, p.figures);
  return p;
}

std::string FolderOf(const std::string& path) {
  // Only the first slash counts, so "Bass/Sub/X.mvp" gives "Bass".
  const std::size_t slash = path.find('/');
  if (path == "builtin:init" || slash == std::string::npos) return "Built-in";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  return path == "builtin:init" ? "Init" : presets::PatchNameFromPath(std::filesystem::path(path));
}

// The row fields must follow the header's order exactly; the feature columns follow the fixed
// ones.
std::string MeasuresCsv(const std::vector<PatchReport>& patches, const std::vector<Neighbour>& neighbours) {
  std::ostringstream out;
  out << "path,kind,keyMode,peakDb,heldRmsDb,loudnessLkfs,centroidHz,centroidBand,pitchHz,pitchErrorCents,"
         "tailSeconds,"
         "endedSilent,monoLossDb,stepPeriodicity,velocityDb,velocityOctaves,upperGainDb,lowerGainDb,"
         "loadDeltaDb,noteLkfs,chordLkfs,chordPeakDb,nearest,distance,coverage,failures";
  for (const std::string& name : FeatureNames()) out << ',' << name;
  out << '\n';
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const PatchReport& p = patches[i];
    const PatchFigures& f = p.figures;
    std::string upper, lower;
    // A part named "upper" fills the upper column and any other name fills lower; with several
    // such parts, the last one wins.
    for (const auto& [part, db] : f.partGainsDb) (part == "upper" ? upper : lower) = Num(db);
    // The load error comes first, then each bound failure as "bound (figure)", all joined by "; ".
    std::string failures = f.loadError;
    for (const Failure& x : p.failures)
      failures += (failures.empty() ? "" : "; ") + x.bound + " (" + x.figure + ")";
    // The nearest and distance columns stay empty when there is no neighbour entry for this row or
    // its index falls outside the folder.
    const bool hasNeighbour = i < neighbours.size() && neighbours[i].index < patches.size();
    out << Field(p.job.path) << ',' << f.kind << ',' << p.renders.keyMode << ',' << Num(f.peakDb) << ','
        << Num(f.heldRmsDb) << ',' << Num(f.loudness) << ',' << Num(f.centroidHz) << ','
        << CentroidAgainstBand(p.job.phrase, f.centroidHz) << ',' << Opt(f.pitchHz) << ','
        << Opt(f.pitchErrorCents) << ',' << Num(f.tailSeconds) << ',' << (f.endedSilent ? 1 : 0) << ','
        << Num(f.monoLossDb) << ',' << Opt(f.stepPeriodicity) << ',' << Opt(f.velocityGainDb) << ','
        << Opt(f.velocityBrightOctaves) << ',' << upper << ',' << lower << ',' << Opt(f.loadDeltaDb) << ','
        << Num(f.noteLkfs) << ',' << Num(f.chordLkfs) << ',' << Num(f.chordPeakDb) << ','
        << (hasNeighbour ? Field(patches[neighbours[i].index].job.path) : std::string()) << ','
        << (hasNeighbour ? Num(neighbours[i].distance) : std::string()) << ',' << CoverageFlags(p) << ','
        << Field(failures);
    for (double v : p.features) out << ',' << Num(v);
    out << '\n';
  }
  return out.str();
}

std::vector<std::array<double, 2>> MainAxes(const std::vector<FeatureVector>& z) {
  constexpr auto n = static_cast<std::size_t>(kFeatureCount);
  std::vector<std::array<double, 2>> out(z.size(), {0.0, 0.0});
  // An empty or one-member set maps every member to the origin.
  if (z.size() < 2) return out;
  // Covariance of the standard scores, then its two leading eigenvectors by power iteration,
  // the second with the first taken out.
  std::array<std::array<double, n>, n> cov{};
  // This sums outer products without dividing by the count. Scaling does not move the
  // eigenvectors, and each iteration renormalises the vector.
  for (const FeatureVector& v : z)
    for (std::size_t a = 0; a < n; ++a)
      for (std::size_t b = 0; b < n; ++b) cov[a][b] += v[a] * v[b];
  std::array<std::array<double, n>, 2> axes{};
  for (std::size_t k = 0; k < 2; ++k) {
    std::array<double, n> v;
    for (std::size_t a = 0; a < n; ++a)
      v[a] = 1.0 + 0.1 * static_cast<double>(a);  // fixed start: same map every run
    for (int it = 0; it < 200; ++it) {
      std::array<double, n> w{};
      for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = 0; b < n; ++b) w[a] += cov[a][b] * v[b];
      // Deflation: each iteration removes the part along the first axis, so the iteration settles
      // on the second axis instead of the first again.
      if (k == 1) {
        double d = 0.0;
        for (std::size_t a = 0; a < n; ++a) d += w[a] * axes[0][a];
        for (std::size_t a = 0; a < n; ++a) w[a] -= d * axes[0][a];
      }
      double len = 0.0;
      for (double x : w) len += x * x;
      len = std::sqrt(len);
      // A zero product, for example from an all-zero covariance, stops the iteration and keeps the
      // current vector.
      if (len == 0.0) break;
      for (std::size_t a = 0; a < n; ++a) v[a] = w[a] / len;
    }
    axes[k] = v;
  }
  // Each coordinate is the dot product of a member's standard scores with one axis.
  for (std::size_t i = 0; i < z.size(); ++i)
    for (std::size_t k = 0; k < 2; ++k)
      for (std::size_t a = 0; a < n; ++a) out[i][k] += z[i][a] * axes[k][a];
  return out;
}

bool WriteFolderReport(const std::filesystem::path& outDir, const std::string& folder,
                       const std::vector<PatchReport>& patches, std::string& error) {
  // The folder name is sanitised before it becomes a directory; creating dir/wav also creates dir.
  const std::filesystem::path dir = outDir / presets::SanitizeFileName(folder);
  std::error_code ec;
  std::filesystem::create_directories(dir / "wav", ec);
  if (ec) {
    error = "Failed to create folder: " + dir.string();
    return false;
  }
  std::vector<FeatureVector> features;
  for (const PatchReport& p : patches) features.push_back(p.features);
  // Scores are standardised over this folder alone, so these distances differ from the set-wide
  // ones in the twins check.
  const std::vector<FeatureVector> z = Standardise(features);
  const std::vector<Neighbour> neighbours = NearestNeighbours(z);

  const std::string csv = MeasuresCsv(patches, neighbours);
  if (!WriteFileBytes(dir / "measures.csv", reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size(),
                      error))
    return false;

  // The folder's closest pairs, closest first: where a person listens for near-twins.
  std::vector<std::tuple<double, std::size_t, std::size_t>> pairs;
  // All n(n-1)/2 pairs are formed. The tuple sort orders by distance first, and equal distances
  // fall back to the index order.
  for (std::size_t a = 0; a < z.size(); ++a)
    for (std::size_t b = a + 1; b < z.size(); ++b) pairs.emplace_back(FeatureDistance(z[a], z[b]), a, b);
  std::sort(pairs.begin(), pairs.end());
  std::string closest = "distance,first,second\n";
  for (std::size_t i = 0; i < std::min(pairs.size(), kClosestPairs); ++i) {
    const auto& [d, a, b] = pairs[i];
    closest += Num(d) + ',' + Field(patches[a].job.path) + ',' + Field(patches[b].job.path) + '\n';
  }
  if (!WriteFileBytes(dir / "closest.csv", reinterpret_cast<const std::uint8_t*>(closest.data()),
                      closest.size(), error))
    return false;

  // Ceiling division: 9 patches give 3 rows, so the sheet is 1280 by 420 pixels. The max keeps an
  // empty folder at one row.
  const int rows = static_cast<int>((patches.size() + kColumns - 1) / kColumns);
  Picture sheet(kColumns * kCellWidth, std::max(1, rows) * (kCellHeight + kLabelHeight), kBackground);
  for (std::size_t i = 0; i < patches.size(); ++i) {
    const PatchReport& p = patches[i];
    const int x = static_cast<int>(i % kColumns) * kCellWidth;
    const int y = static_cast<int>(i / kColumns) * (kCellHeight + kLabelHeight);
    // A failing patch gets " !" after its name and the fault colour.
    sheet.Text(x + 2, y + 2, NameOf(p.job.path) + (p.failures.empty() ? "" : " !"),
               p.failures.empty() ? kLabel : kFault);
    // A patch that failed to load shows only its label, with no spectrogram and no WAV.
    if (!p.renders.loadError.empty()) continue;
    // The 318-by-126 spectrogram sits one pixel in from the cell's left edge, directly under the
    // label strip.
    sheet.Paste(Spectrogram(p.renders.main, kCellWidth - 2, kCellHeight - 2, kReportSeconds), x + 1,
                y + kLabelHeight);
    if (!WriteWav(dir / "wav" / WavName(p.job.path), p.renders.main, kReportSeconds, error)) return false;
  }
  if (!sheet.WritePng(dir / "sheet.png", error)) return false;

  Picture map(kMapSize, kMapSize, kBackground);
  const std::vector<std::array<double, 2>> xy = MainAxes(z);
  // Starting just above zero avoids dividing by zero when every coordinate is 0, as with fewer
  // than two patches.
  double extent = 1e-9;
  for (const auto& p : xy) extent = std::max({extent, std::fabs(p[0]), std::fabs(p[1])});
  for (std::size_t i = 0; i < xy.size(); ++i) {
    // Coordinates in [-extent, extent] land between 10% and 90% of the map, with the second axis
    // pointing up. For example, x = extent gives (0.8 + 1) * 240 = 432, and y = extent gives 0.2 *
    // 240 = 48.
    const int px = static_cast<int>((xy[i][0] / extent * 0.8 + 1.0) * kMapSize / 2);
    const int py = static_cast<int>((1.0 - xy[i][1] / extent * 0.8) * kMapSize / 2);
    // A 5-by-5 dot centred on the point.
    map.Fill(px - 2, py - 2, 5, 5, HeatColour(-25.0));
    // A name that would run past the right edge is written to the point's left.
    const std::string name = NameOf(patches[i].job.path);
    // Text width is taken as 6 pixels a character. A 10-character name at px 420 would end at 484,
    // past 480, so it is drawn from 357 instead.
    const int width = 6 * static_cast<int>(name.size());
    map.Text(px + 4 + width <= kMapSize ? px + 4 : std::max(0, px - 3 - width), py - 3, name, kLabel);
  }
  return map.WritePng(dir / "map.png", error);
}

}  // namespace mv7::factorycheck
