// A benchmark binary comparing itself with another build of the same benchmark, path by path:
//   mv7_bench_engine --baseline=/path/to/other/build/bench/engine/mv7_bench_engine [--rounds=N]
//                    [--case=REGEX]
// For every vector path this machine runs (MV7_SIMD=scalar, sse2, avx2, avx512) it runs the case in
// this binary and in the baseline, alternating, `rounds` times each (each run a fresh process with
// the path forced), and prints the median of each counter and the ratio this / baseline. Pin the
// whole run to one core with taskset; both binaries then share it.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dsp/voice/CpuFeatures.h"

namespace mv7::bench {

// The value after --name= in argv, or "".
inline std::string FlagValue(int argc, char** argv, const char* name) {
  const std::string prefix = std::string("--") + name + "=";
  for (int i = 1; i < argc; ++i)
    if (std::strncmp(argv[i], prefix.c_str(), prefix.size()) == 0) return argv[i] + prefix.size();
  return "";
}

// Runs `binary` with the path forced and the case filtered; the counters of its JSON report.
inline std::map<std::string, double> RunOnce(const std::string& binary, const char* path,
                                             const std::string& filter,
                                             const std::vector<std::string>& names) {
  const std::string command = "MV7_SIMD=" + std::string(path) + " '" + binary + "' --benchmark_filter='" +
                              filter + "' --benchmark_format=json 2>/dev/null";
  std::map<std::string, double> values;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return values;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  pclose(pipe);
  for (const std::string& name : names) {
    const size_t at = text.find("\"" + name + "\":");
    if (at != std::string::npos) values[name] = std::strtod(text.c_str() + at + name.size() + 3, nullptr);
  }
  return values;
}

inline double Median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t m = v.size() / 2;
  return v.size() % 2 != 0 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

// Returns the process exit code; `defaultCase` is the benchmark filter compared unless --case says.
inline int Compare(int argc, char** argv, const std::string& defaultCase,
                   const std::vector<std::string>& names) {
  const std::string baseline = FlagValue(argc, argv, "baseline");
  const std::string rounds = FlagValue(argc, argv, "rounds");
  std::string filter = FlagValue(argc, argv, "case");
  if (filter.empty()) filter = defaultCase;
  const int count = rounds.empty() ? 3 : std::max(1, std::atoi(rounds.c_str()));
  std::vector<const char*> paths = {"scalar", "sse2"};
  if (dsp::Avx2Available()) paths.push_back("avx2");
  if (dsp::Avx512Available()) paths.push_back("avx512");
  std::printf("case %s, %d rounds, this build against %s\n", filter.c_str(), count, baseline.c_str());
  std::printf("%-7s %-9s", "path", "build");
  for (const std::string& name : names) std::printf(" %12s", name.c_str());
  std::printf("\n");
  for (const char* path : paths) {
    std::map<std::string, std::vector<double>> mine, theirs;
    for (int r = 0; r < count; ++r) {
      for (const auto& [k, v] : RunOnce(argv[0], path, filter, names)) mine[k].push_back(v);
      for (const auto& [k, v] : RunOnce(baseline, path, filter, names)) theirs[k].push_back(v);
    }
    const auto row = [&](const char* label, std::map<std::string, std::vector<double>>& values) {
      std::printf("%-7s %-9s", path, label);
      for (const std::string& name : names) {
        if (values[name].empty())
          std::printf(" %12s", "-");
        else
          std::printf(" %12.4g", Median(values[name]));
      }
      std::printf("\n");
    };
    row("this", mine);
    row("baseline", theirs);
    std::printf("%-7s %-9s", path, "ratio");
    for (const std::string& name : names) {
      if (mine[name].empty() || theirs[name].empty() || Median(theirs[name]) == 0.0)
        std::printf(" %12s", "-");
      else
        std::printf(" %12.3f", Median(mine[name]) / Median(theirs[name]));
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}

// The benchmark binary's main: the comparison when --baseline is given, else the benchmarks.
// The _AND form first offers the arguments to `first(argc, argv)`, whose result, when not negative,
// is the exit code (a mode of the binary's own).
#define MV7_BENCH_MAIN_WITH_COMPARE_AND(first, defaultCase, ...)          \
  int main(int argc, char** argv) {                                       \
    if (const int own = first(argc, argv); own >= 0) return own;          \
    if (!mv7::bench::FlagValue(argc, argv, "baseline").empty())           \
      return mv7::bench::Compare(argc, argv, defaultCase, {__VA_ARGS__}); \
    benchmark::Initialize(&argc, argv);                                   \
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;     \
    benchmark::RunSpecifiedBenchmarks();                                  \
    benchmark::Shutdown();                                                \
    return 0;                                                             \
  }
#define MV7_BENCH_MAIN_WITH_COMPARE(defaultCase, ...) \
  MV7_BENCH_MAIN_WITH_COMPARE_AND([](int, char**) { return -1; }, defaultCase, __VA_ARGS__)

}  // namespace mv7::bench
