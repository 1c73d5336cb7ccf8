// The report a person looks at and listens to, one folder of patches at a time, written into
// <out>/<folder>/:
//   sheet.png     a labelled log-frequency spectrogram per patch (the phrase render's first 6 s)
//   map.png       the patches on the two main axes of their standardised features
//   measures.csv  every figure, the features, the nearest neighbour and its distance, the sustain
//                 centroid against its phrase's band, the checks that covered it, failures
//   closest.csv   the folder's ten closest pairs, closest first
//   wav/<name>.wav  the first 6 s of each phrase render
// The figures and features come from Bounds.h and Features.h. Owner's thread.
// Tests: tests/tools/factory-check/patches/Report_test.cpp.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/factory-check/Bounds.h"
#include "tools/factory-check/Features.h"

namespace mv7::factorycheck {

inline constexpr double kReportSeconds = 6.0;

struct PatchReport {
  RenderJob job;
  JobRenders renders;
  PatchFigures figures;
  FeatureVector features{};
  std::vector<Failure> failures;
};

// Renders, measures and checks one job.
PatchReport RunJob(const RenderJob& job);

// The folder of a library path ("Bass/Acid Bass.mvp" -> "Bass"); "Built-in" for "builtin:init"
// and for paths without one.
std::string FolderOf(const std::string& path);
// The patch name: the file name without its extension; "Init" for "builtin:init".
std::string NameOf(const std::string& path);

// The CSV text of a folder's patches (header line first; `neighbours` from NearestNeighbours).
std::string MeasuresCsv(const std::vector<PatchReport>& patches, const std::vector<Neighbour>& neighbours);

// The two main axes (principal components) of a standardised set: each member's two coordinates.
std::vector<std::array<double, 2>> MainAxes(const std::vector<FeatureVector>& standardised);

// Writes the folder's files. False with `error` naming the first file that failed.
bool WriteFolderReport(const std::filesystem::path& outDir, const std::string& folder,
                       const std::vector<PatchReport>& patches, std::string& error);

}  // namespace mv7::factorycheck
