// Hand-made patches for the sound check's tests, as real-unit sketches (PatchSketch.h): a Dual
// pad under a reverb, a solo bass, a velocity-sensitive pluck and an arpeggiator patch, with the
// job each is played by. Written into the test's own preset root.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/factory-check/PatchSketch.h"
#include "tools/factory-check/RenderDriver.h"

namespace mv7::factorycheck::test {

struct Fixture {
  RenderJob job;
  nlohmann::json sketch;
};

inline nlohmann::json PadSketch() {
  return {{"patch.keyMode", "Dual"},    {"vco1.wave", "Sawtooth"}, {"vco2.wave", "Sawtooth"},
          {"toneB.vco2.fineTune", 9.0}, {"vcf.cutoff", 2200.0},    {"env2.attack", 350.0},
          {"env2.sustain", 1.0},        {"env2.release", 900.0},   {"patch.fx1.type", "Reverb"},
          {"patch.fx1.p1", 0.3},        {"patch.fx1.p7", 0.25},    {"patch.volume", -12.0}};
}

inline std::vector<Fixture> Fixtures() {
  const double sixteenth = 3.0 / 11.0;  // the arpeggiator's fourth rate: 1/16
  return {
      {{"Pad & Strings/Test Pad.mvp", "heldChord", Kind::Sustained, true, 60, false, 0.0, ""}, PadSketch()},
      {{"Bass/Test Bass.mvp", "bassLine", Kind::Sustained, true, 36, false, 0.0, ""},
       {{"patch.assignMode", "Solo"},
        {"vco1.wave", "Sawtooth"},
        {"vco2.wave", "Pulse"},
        {"vcf.cutoff", 500.0},
        {"vcf.resonance", 0.35},
        {"vcf.envAmount", 3.0},
        {"env1.decay", 300.0},
        {"env1.sustain", 0.2},
        {"env2.sustain", 0.9},
        {"env2.release", 80.0}}},
      {{"Mallet & Bell/Test Pluck.mvp", "repeatedNotes", Kind::Percussive, true, 72, true, 0.0, ""},
       {{"vco1.wave", "Triangle"},
        {"vcf.cutoff", 900.0},
        {"vcf.envAmount", 4.0},
        {"env1.attack", 2.0},
        {"env1.decay", 180.0},
        {"env1.sustain", 0.0},
        {"env2.attack", 2.0},
        {"env2.decay", 400.0},
        {"env2.sustain", 0.0},
        {"env2.release", 300.0}}},
      {{"SE & Percussions/Test Arp.mvp", "arpChord", Kind::Percussive, false, 60, false, 0.25, ""},
       {{"patch.fx1.type", "Arpeggiator"},
        {"patch.fx1.p2", sixteenth},
        {"patch.fx1.p3", 0.5},
        {"vco1.wave", "Pulse"},
        {"env2.attack", 2.0},
        {"env2.decay", 120.0},
        {"env2.sustain", 0.3},
        {"env2.release", 60.0}}},
  };
}

// The sketch as a document installed at `path`.
inline void Install(const std::string& path, const nlohmann::json& sketch) {
  std::string error;
  const std::string text = SketchDocument(sketch, error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_TRUE(InstallDocument(path, text)) << path;
}

inline std::vector<RenderJob> InstallFixtures() {
  std::vector<RenderJob> jobs;
  for (const Fixture& f : Fixtures()) {
    Install(f.job.path, f.sketch);
    jobs.push_back(f.job);
  }
  return jobs;
}

inline RenderJob InitJob() { return {"builtin:init", "heldChord", Kind::Sustained, true, 60, true, 0.0, ""}; }

}  // namespace mv7::factorycheck::test
