// vst3host: loads a built VST 3 bundle and puts it through what a host does with it, printing
// each step and checking what it can: the factory and its classes, an instance created and
// initialised with a host context, processing set up at 48 kHz with the buses active, a note
// played (an instrument) or a tone fed to the inputs (an effect) with a parameter change, the
// output checked, and the state saved into a second instance and read back.
//   vst3host BUNDLE [--isolate DIR]
// --isolate points HOME, XDG_* and TMPDIR at folders under DIR first (for tests).
// Exit status 0 when every check passed.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/Vst3Module.h"

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using mv7::vst3host::EventList;
using mv7::vst3host::ParameterChanges;
using mv7::vst3host::PluginInstance;

int gPassed = 0;
int gFailed = 0;

void Check(bool ok, const std::string& what) {
  std::printf("  [%s] %s\n", ok ? "ok" : "FAILED", what.c_str());
  (ok ? gPassed : gFailed)++;
}

std::string Utf16(const char16_t* text) {
  std::string out;
  for (; *text; ++text) out += *text < 0x80 ? static_cast<char>(*text) : '?';
  return out;
}

void Isolate(const std::filesystem::path& root) {
  const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                         {"XDG_CONFIG_HOME", "config"},
                                                         {"XDG_DATA_HOME", "data"},
                                                         {"XDG_CACHE_HOME", "cache"},
                                                         {"XDG_STATE_HOME", "state"},
                                                         {"XDG_RUNTIME_DIR", "runtime"},
                                                         {"TMPDIR", "tmp"}};
  for (const auto& [variable, name] : folders) {
    const std::filesystem::path folder = root / name;
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0700);
    ::setenv(variable, folder.c_str(), 1);
  }
}

double Peak(const std::vector<double>& samples, std::size_t from, std::size_t to) {
  double peak = 0.0;
  for (std::size_t i = from; i < to && i < samples.size(); ++i) peak = std::max(peak, std::fabs(samples[i]));
  return peak;
}

int Run(const std::filesystem::path& bundle) {
  mv7::vst3host::Vst3Module module(bundle);
  std::printf("module: %s\n", module.LibraryPath().c_str());
  IPluginFactory* factory = module.Factory();

  PFactoryInfo factoryInfo;
  factory->getFactoryInfo(&factoryInfo);
  std::printf("factory: vendor '%s', flags %d\n", factoryInfo.vendor, factoryInfo.flags);
  Check(module.GetFactory()() == factory, "GetPluginFactory gives the same factory again");
  factory->release();  // the reference the second call gave

  FUnknownPtr<IPluginFactory2> factory2(factory);
  const int32 nClasses = factory->countClasses();
  std::printf("classes: %d\n", nClasses);
  Check(nClasses == 1 && factory2, "one class, with its extended information");
  if (nClasses < 1 || !factory2) return 1;
  PClassInfo2 info;
  factory2->getClassInfo2(0, &info);
  char uid[33];
  FUID::fromTUID(info.cid).toString(uid);
  std::printf("  class 0: '%s' category '%s' sub '%s' version '%s' sdk '%s' flags %u uid %s\n", info.name,
              info.category, info.subCategories, info.version, info.sdkVersion, info.classFlags, uid);

  PluginInstance instance(factory, info.cid);
  Check(instance.Initialize(), "initialize with the host context");
  const int32 nParams = instance.Controller()->getParameterCount();
  int visible = 0;
  for (int32 i = 0; i < nParams; ++i) {
    ParameterInfo p{};
    if (instance.Controller()->getParameterInfo(i, p) == kResultOk && !(p.flags & ParameterInfo::kIsHidden))
      ++visible;
  }
  std::printf("parameters: %d (%d visible)\n", nParams, visible);
  ParameterInfo first{};
  instance.Controller()->getParameterInfo(0, first);
  String128 text{};
  instance.Controller()->getParamStringByValue(first.id, instance.Controller()->getParamNormalized(first.id),
                                               text);
  std::printf("  parameter 0: '%s' = '%s'\n", Utf16(reinterpret_cast<const char16_t*>(first.title)).c_str(),
              Utf16(reinterpret_cast<const char16_t*>(text)).c_str());

  constexpr double kRate = 48000.0;
  constexpr int kBlock = 512;
  Check(instance.Start(kRate, kBlock), "setupProcessing at 48 kHz, buses active, processing on");
  std::printf("outputs: %d channels\n", instance.OutputChannels());

  const bool effect = instance.InputChannels() > 0;
  std::printf("inputs: %d channels\n", instance.InputChannels());
  ParameterChanges changes;
  const double target = std::min(1.0, first.defaultNormalizedValue + 0.2);
  changes.Add(first.id, 0, target);
  if (effect) {
    // A 1 kHz tone of amplitude 0.5 on every input, and the change of parameter 0; one second.
    instance.SetInput([&](int, std::int64_t frame) {
      return 0.5 * std::sin(2.0 * std::numbers::pi * 1000.0 * frame / kRate);
    });
    auto out = instance.Render(static_cast<int>(kRate), kBlock, nullptr, &changes);
    Check(std::fabs(instance.Controller()->getParamNormalized(first.id) - target) < 1e-9,
          "the automated change reached the parameter");
    const bool stereo = out.size() == 2;
    Check(stereo, "two output channels");
    if (!stereo) return 1;
    const double peakL = Peak(out[0], out[0].size() / 2, out[0].size());
    const double peakR = Peak(out[1], out[1].size() / 2, out[1].size());
    std::printf("  output peaks with the tone on the inputs: %.3g %.3g\n", peakL, peakR);
    Check(std::isfinite(peakL) && peakL > 0.05 && peakL < 4.0 && std::isfinite(peakR) && peakR > 0.05 &&
              peakR < 4.0,
          "the input comes out on both channels at a sane level");
    instance.SetInput({});
    auto tail = instance.Render(static_cast<int>(2 * kRate), kBlock);
    const double lastSecond = Peak(tail[0], tail[0].size() - static_cast<std::size_t>(kRate), tail[0].size());
    std::printf("  peak in the last second after the input stopped %.3g\n", lastSecond);
    Check(lastSecond < peakL * 0.1, "silence in, silence out");
  } else {
    // A note at sample 100 of the first block and the change of parameter 0 in the same block
    // (its default moved up by a fifth of its range); one second.
    EventList notes;
    notes.AddNoteOn(100, 60, 0.8f);
    auto out = instance.Render(static_cast<int>(kRate), kBlock, &notes, &changes);
    instance.Controller()->getParamStringByValue(first.id,
                                                 instance.Controller()->getParamNormalized(first.id), text);
    std::printf("  parameter 0 automated to '%s'\n", Utf16(reinterpret_cast<const char16_t*>(text)).c_str());
    Check(std::fabs(instance.Controller()->getParamNormalized(first.id) - target) < 1e-9,
          "the automated change reached the parameter");
    const bool stereo = out.size() == 2;
    Check(stereo, "two output channels");
    if (!stereo) return 1;
    const double before = Peak(out[0], 0, 100);
    const double sounding = Peak(out[0], 100, out[0].size());
    std::printf("  peak before the note %.3g, while it sounds %.3g\n", before, sounding);
    Check(before == 0.0, "silence before the note's sample offset");
    Check(std::isfinite(sounding) && sounding > 1e-3 && sounding < 4.0, "the note sounds at a sane level");

    EventList release;
    release.AddNoteOff(0, 60);
    auto tail = instance.Render(static_cast<int>(4 * kRate), kBlock, &release);
    const double lastSecond = Peak(tail[0], tail[0].size() - static_cast<std::size_t>(kRate), tail[0].size());
    std::printf("  peak in the last second after the note-off %.3g\n", lastSecond);
    Check(lastSecond < sounding * 0.1, "the note-off releases the note");
  }

  std::vector<std::uint8_t> state;
  Check(instance.GetState(state) && !state.empty(), "getState");
  std::printf("state: %zu bytes\n", state.size());
  PluginInstance copy(factory, info.cid);
  copy.Initialize();
  Check(copy.SetState(state) == kResultOk, "setState into a second instance");
  std::vector<std::uint8_t> again;
  copy.GetState(again);
  Check(again == state, "the second instance saves the same state");

  std::printf("%d passed, %d failed\n", gPassed, gFailed);
  return gFailed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: vst3host BUNDLE [--isolate DIR]\n");
    return 2;
  }
  if (argc >= 4 && std::string(argv[2]) == "--isolate") Isolate(argv[3]);
  try {
    return Run(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vst3host: %s\n", e.what());
    return 1;
  }
}
