// mv7-factory-check: the factory sound check by hand.
//   mv7-factory-check check     --jobs FILE --documents DIR
//   mv7-factory-check calibrate --jobs FILE --documents DIR --table FILE [--tunes-only]
//   mv7-factory-check report    --jobs FILE --documents DIR --out DIR
//   mv7-factory-check sketch    FILE          (a real-unit sketch, PatchSketch.h; the document on stdout)
//   mv7-factory-check check|calibrate|report --factory [--folder NAME] [--table FILE] [--out DIR]
//   mv7-factory-check twins FILE...        (the near-twin check over feature files, Twins.h)
// check --features FILE also writes the patches' feature vectors and levels for twins. check and report
// hold each folder's patches to the level steps between neighbours (Bounds.h); with --shard K/N
// (--factory only) check takes the Kth of N even runs of the jobs, so a large folder is split
// between tests, and leaves the level steps to twins, which checks them over every file it reads.
// --factory checks the factory set (FactorySet.h) as the user's first start installs it, with
// the jobs from the generator's list; Init is measured with the whole set and never fails it.
// DIR holds the documents under their library paths ("Bass/Acid Bass.mvp"); with --sketches DIR
// in place of --documents, real-unit sketches under the same paths with ".json" for ".mvp"
// ("Bass/Acid Bass.json", as in samples/). The renders run
// with HOME, XDG_* and TMPDIR pointed at a folder of their own (as the tests' are), so the user's preset
// folder and settings are never touched; the documents are installed into that folder's preset root. check
// exits 1 when a patch breaks a bound (each failure on its own line) and lists each pitched patch's pitch
// heard at A3 and C4, centre and whole reading ("pitch: ...") and what of a pitch it could not read ("pitch
// not read: ..."); calibrate exits 1 when a patch needs more than the volume's range; with --tunes-only it
// settles the tunes alone and keeps each document's volume.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

#include "common/TestEnv.h"
#include "presets/PresetPaths.h"
#include "support/FileIo.h"
#include "tools/factory-check/Calibration.h"
#include "tools/factory-check/FactorySet.h"
#include "tools/factory-check/Jobs.h"
#include "tools/factory-check/PatchSketch.h"
#include "tools/factory-check/Report.h"
#include "tools/factory-check/Twins.h"

namespace fc = mv7::factorycheck;
namespace fs = std::filesystem;

namespace {

int Usage() {
  std::cerr
      << "usage: mv7-factory-check check|calibrate|report (--jobs FILE (--documents DIR | --sketches DIR) | "
         "--factory [--folder NAME] [--shard K/N]) [--table FILE] [--out DIR] [--features FILE]\n"
         "       mv7-factory-check sketch FILE\n       mv7-factory-check twins FILE...\n";
  return 2;
}

std::string ReadAll(const fs::path& file, bool& ok) {
  std::ifstream in(file, std::ios::binary);
  ok = static_cast<bool>(in);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The "patch.volume" of a document's text in dB (0 when it has none).
double VolumeOf(const std::string& text) {
  const nlohmann::json doc = nlohmann::json::parse(text, nullptr, false);
  const nlohmann::json* v = nullptr;
  if (doc.is_object() && doc.contains("patch") && doc["patch"].is_object() &&
      doc["patch"].contains("params") && doc["patch"]["params"].is_object() &&
      doc["patch"]["params"].contains("patch.volume"))
    v = &doc["patch"]["params"]["patch.volume"];
  if (!v || !v->is_number()) return 0.0;
  const double db = v->get<double>() * 2.0 * fc::kVolumeLimitDb - fc::kVolumeLimitDb;
  return std::round(db / fc::kVolumeStepDb) * fc::kVolumeStepDb;  // the parameter's steps
}

// What the check heard of a patch's pitch, and what it could not read, one line each.
void PrintPitch(const fc::PatchReport& p) {
  const fc::PatchFigures& f = p.figures;
  if (f.centreCents || f.pitchErrorCents || !f.heard.empty()) {
    std::printf("pitch: %s:", p.job.path.c_str());
    for (const fc::PatchFigures::Heard& h : f.heard)
      std::printf(" heard at %d %+.2f cents%s", h.key, h.pitch.cents, h.pitch.strike ? " (strike)" : "");
    if (f.centreCents) std::printf(" centre %+.2f cents (%s)", *f.centreCents, f.centreHow.c_str());
    if (f.pitchErrorCents && *f.pitchHz > 0.0) std::printf(" whole %+.2f cents", *f.pitchErrorCents);
    std::printf("\n");
  }
  if (f.pitchSettleSeconds)
    std::printf("pitch over time: %s: from %+.1f cents, within 3 of where it rests after %.2f s\n",
                p.job.path.c_str(), *f.pitchBlipCents, *f.pitchSettleSeconds);
  if (!f.notRead.empty()) std::printf("pitch not read: %s: %s\n", p.job.path.c_str(), f.notRead.c_str());
}

// The figures a patch is levelled by, so a calibration's reading can be set beside the check's.
void PrintLevel(const fc::PatchReport& p) {
  const fc::PatchFigures& f = p.figures;
  std::printf("level: %s: %.2f LKFS (note %.2f, chord %.2f), chord peak %.2f dBFS\n", p.job.path.c_str(),
              f.Level(), f.noteLkfs, f.chordLkfs, f.chordPeakDb);
}

// A private folder tree for the renders (the tests' own), removed at exit.
struct PrivateHome {
  PrivateHome() { mv7::test::IsolateEnvironment(); }
  ~PrivateHome() { mv7::test::RemoveEnvironment(); }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string command = argv[1];
  if (command == "sketch") {
    if (argc != 3) return Usage();
    bool ok = false;
    const std::string text = ReadAll(argv[2], ok);
    std::string error;
    const std::string doc = ok ? fc::SketchDocument(nlohmann::json::parse(text, nullptr, false), error) : "";
    if (doc.empty()) {
      std::cerr << "sketch: " << (ok ? error : "cannot read " + std::string(argv[2])) << "\n";
      return 1;
    }
    std::cout << doc;
    return 0;
  }
  if (command == "twins") {
    if (argc < 3) return Usage();
    fc::FeatureSet set;
    std::string error;
    for (int i = 2; i < argc; ++i) {
      if (!fc::ReadFeatureSet(argv[i], set, error)) {
        std::cerr << "twins: " << error << " (the folder checks write these files)\n";
        return 1;
      }
    }
    const std::vector<fc::Failure> twins = fc::NearTwins(set);
    for (const fc::Failure& f : twins) std::printf("%s\n", f.Text().c_str());
    std::printf("twins: %zu patches, %zu pairs too close\n", set.paths.size(), twins.size());
    const std::vector<fc::Failure> steps = fc::FolderLevels(set);
    for (const fc::Failure& f : steps) std::printf("%s\n", f.Text().c_str());
    return twins.empty() && steps.empty() ? 0 : 1;
  }
  std::map<std::string, std::string> options;
  for (int i = 2; i < argc; ++i) {
    const std::string name = argv[i];
    if (name == "--factory" || name == "--tunes-only") {
      options[name] = "";
    } else if (i + 1 < argc) {
      options[name] = argv[++i];
    } else {
      return Usage();
    }
  }
  const bool sketches = options.count("--sketches") > 0;
  const bool factorySet = options.count("--factory") > 0;
  if (factorySet
          ? options.count("--jobs") + options.count("--documents") + options.count("--sketches") != 0
          : !options.count("--jobs") || options.count("--documents") + options.count("--sketches") != 1 ||
                options.count("--folder") + options.count("--shard"))
    return Usage();
  if (command == "calibrate" && !options.count("--table")) return Usage();
  if (command == "report" && !options.count("--out")) return Usage();
  if (command != "check" && command != "calibrate" && command != "report") return Usage();

  nlohmann::json list;
  std::string error;
  std::vector<fc::RenderJob> jobs;
  if (!factorySet &&
      (!ReadJsonFile(options["--jobs"], list, error) || !fc::JobsFromJson(list, jobs, error))) {
    std::cerr << "jobs: " << error << "\n";
    return 1;
  }
  const fs::path documents = sketches ? options["--sketches"] : options["--documents"];
  const fs::path out = options.count("--out") ? fs::absolute(options["--out"]) : fs::path();
  const fs::path table = options.count("--table") ? fs::absolute(options["--table"]) : fs::path();

  // A features file left from an earlier run must not stand for this one's.
  std::error_code removed;
  if (options.count("--features")) fs::remove(options["--features"], removed);
  PrivateHome home;
  std::map<std::string, std::string> texts;
  std::map<std::string, int> order;  // each job's place in the folder's whole list
  if (factorySet) {
    fc::InstallFactorySet();
    const std::string folder = options.count("--folder") ? options["--folder"] : "";
    jobs = fc::FactoryJobs(folder, folder.empty(), error);
    if (jobs.empty()) {
      std::cerr << "jobs: " << error << "\n";
      return 1;
    }
    for (std::size_t i = 0; i < jobs.size(); ++i) order[jobs[i].path] = static_cast<int>(i);
    if (options.count("--shard")) {
      // "K/N": the Kth of N runs (from 1) takes the Kth of N near-equal runs of jobs in order.
      unsigned k = 0, n = 0;
      char end = 0;
      if (std::sscanf(options["--shard"].c_str(), "%u/%u%c", &k, &n, &end) != 2 || n == 0 || k == 0 || k > n)
        return Usage();
      const std::size_t from = jobs.size() * (k - 1) / n, to = jobs.size() * k / n;
      jobs = std::vector<fc::RenderJob>(jobs.begin() + static_cast<std::ptrdiff_t>(from),
                                        jobs.begin() + static_cast<std::ptrdiff_t>(to));
      if (jobs.empty()) {
        std::cerr << "jobs: shard " << options["--shard"] << " is empty\n";
        return 1;
      }
    }
    for (const fc::RenderJob& job : jobs) {
      bool ok = fc::MeasuredOnly(job);
      if (!ok) texts[job.path] = ReadAll(mv7::presets::GetPresetRoot() / PathFromUtf8(job.path), ok);
      if (!ok) {
        std::cerr << "documents: the factory set did not install " << job.path << "\n";
        return 1;
      }
    }
  }
  for (const fc::RenderJob& job : jobs) {
    if (!order.count(job.path)) order[job.path] = static_cast<int>(order.size());
    if (factorySet) break;
    for (const std::string& path : {job.path, job.previous}) {
      if (path.empty() || path == "builtin:init" || texts.count(path)) continue;
      bool ok = false;
      if (sketches) {
        const std::string sketch = ReadAll(documents / fs::path(path).replace_extension(".json"), ok);
        texts[path] = ok ? fc::SketchDocument(nlohmann::json::parse(sketch, nullptr, false), error) : "";
        ok = !texts[path].empty();
      } else {
        texts[path] = ReadAll(documents / path, ok);
      }
      if (!ok || !fc::InstallDocument(path, texts[path])) {
        std::cerr << "documents: cannot read or install " << path << "\n";
        return 1;
      }
    }
  }

  int status = 0;
  if (command == "calibrate") {
    std::vector<fc::CalibrationEntry> entries;
    for (const fc::RenderJob& job : jobs) {
      if (job.path == "builtin:init") continue;  // fixed values: measured, never levelled
      const bool tunesOnly = options.count("--tunes-only") > 0;
      entries.push_back(
          fc::Calibrate(job, texts[job.path], tunesOnly, tunesOnly ? VolumeOf(texts[job.path]) : 0.0));
      const fc::CalibrationEntry& e = entries.back();
      std::printf("%s: %s%.1f dB -> %.2f LKFS, chord peak %.2f dBFS%s", e.path.c_str(),
                  e.error.empty() ? "" : (e.error + " ").c_str(), e.volumeDb, e.loudness, e.chordPeakDb,
                  e.headroomBound ? " (held by the chord's headroom)" : "");
      if (e.tuneCents) std::printf(", tune %+.1f cents%s", *e.tuneCents, e.tuneMeasured ? " (by ear)" : "");
      if (e.heardCents.size() == 2)
        std::printf(", heard at tune 0: A3 %+.2f, C4 %+.2f cents", e.heardCents[0], e.heardCents[1]);
      if (job.pitched && e.unread.empty()) std::printf(", the whole patch %+.2f cents", e.pitchErrorCents);
      if (!e.unread.empty()) std::printf(", centre not read (%s)", e.unread.c_str());
      std::printf("\n");
      if (e.outOfRange) {
        std::printf(
            "%s: needs more than +-12 dB to reach %.1f LKFS, or more than +-50 cents to be in tune: "
            "a faulty recipe\n",
            e.path.c_str(), fc::TargetLkfs(e.kind));
        status = 1;
      }
    }
    if (!fc::WriteCalibrationTable(table, entries, error)) {
      std::cerr << error << "\n";
      return 1;
    }
    return status;
  }

  std::map<std::string, std::vector<fc::PatchReport>> folders;
  for (const fc::RenderJob& job : jobs) {
    fc::PatchReport p = fc::RunJob(job);
    PrintPitch(p);
    PrintLevel(p);
    for (const fc::Failure& f : p.failures) {
      // Init's values are fixed: shown, never failed.
      std::printf("%s%s\n", fc::MeasuredOnly(job) ? "measured only: " : "", f.Text().c_str());
      if (!fc::MeasuredOnly(job)) status = 1;
    }
    std::fflush(stdout);
    folders[fc::FolderOf(job.path)].push_back(std::move(p));
  }
  // The level steps between a folder's neighbours, in the library's order (the jobs' order). A
  // shard holds part of a folder: its levels go into the feature file and twins checks them whole.
  for (const auto& [folder, patches] : folders) {
    if (options.count("--shard")) break;
    std::vector<fc::PatchFigures> inOrder;
    for (const fc::PatchReport& p : patches)
      if (!fc::MeasuredOnly(p.job)) inOrder.push_back(p.figures);
    for (const fc::Failure& f : fc::CheckFolderLevels(folder, inOrder)) {
      std::printf("%s\n", f.Text().c_str());
      status = 1;
    }
  }
  if (options.count("--features")) {
    fc::FeatureSet set;
    for (const auto& [folder, patches] : folders)
      for (const fc::PatchReport& p : patches) {
        if (fc::MeasuredOnly(p.job)) continue;
        set.paths.push_back(p.job.path);
        set.features.push_back(p.features);
        set.levels.push_back(p.figures.Level());
        set.order.push_back(order[p.job.path]);
      }
    if (!fc::WriteFeatureSet(fs::absolute(options["--features"]), set, error)) {
      std::cerr << error << "\n";
      return 1;
    }
  }
  if (command == "report") {
    for (const auto& [folder, patches] : folders) {
      if (!fc::WriteFolderReport(out, folder, patches, error)) {
        std::cerr << error << "\n";
        return 1;
      }
      std::printf("report: %s (%zu patches)\n", (out / folder).c_str(), patches.size());
    }
    return 0;  // the report shows failures; it does not judge them
  }
  return status;
}
