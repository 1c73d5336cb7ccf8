// The sound check's hand-made sample patches (tools/factory-check/samples: real-unit sketches
// and the jobs that play them), installed into the test's own preset root. Init is the first
// job, then the pad, the bass, the pluck and the arpeggiator patch.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/factory-check/Jobs.h"
#include "tools/factory-check/PatchSketch.h"
#include "tools/factory-check/RenderDriver.h"

namespace mv7::factorycheck::test {

inline const std::string kSamples = MV7_SOURCE_DIR "/tools/factory-check/samples/";

struct Fixture {
  RenderJob job;
  nlohmann::json sketch;  // empty for Init
};

inline nlohmann::json ReadSample(const std::string& relative) {
  std::ifstream in(kSamples + relative);
  const nlohmann::json value = nlohmann::json::parse(in, nullptr, false);
  EXPECT_FALSE(value.is_discarded()) << relative;
  return value;
}

// The sketch file of a library path: its ".mvp" made ".json".
inline std::string SketchFileOf(const std::string& path) {
  return std::filesystem::path(path).replace_extension(".json").string();
}

// Init and the hand-made patches with their jobs.
inline std::vector<Fixture> Samples() {
  std::vector<RenderJob> jobs;
  std::string error;
  EXPECT_TRUE(JobsFromJson(ReadSample("jobs.json"), jobs, error)) << error;
  std::vector<Fixture> out;
  for (const RenderJob& job : jobs)
    out.push_back({job, job.path == "builtin:init" ? nlohmann::json() : ReadSample(SketchFileOf(job.path))});
  return out;
}

// The hand-made patches only.
inline std::vector<Fixture> Fixtures() {
  std::vector<Fixture> all = Samples();
  all.erase(all.begin());
  return all;
}

inline nlohmann::json PadSketch() { return Fixtures().at(0).sketch; }

// The sketch as a document installed at `path`.
inline void Install(const std::string& path, const nlohmann::json& sketch) {
  std::string error;
  const std::string text = SketchDocument(sketch, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_TRUE(InstallDocument(path, text)) << path;
}

// Installs the hand-made patches; returns their jobs (pad, bass, pluck, arpeggiator).
inline std::vector<RenderJob> InstallFixtures() {
  std::vector<RenderJob> jobs;
  for (const Fixture& f : Fixtures()) {
    Install(f.job.path, f.sketch);
    jobs.push_back(f.job);
  }
  return jobs;
}

inline RenderJob InitJob() { return Samples().at(0).job; }

}  // namespace mv7::factorycheck::test
