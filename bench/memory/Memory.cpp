// Resident memory of plug-in instances, as the process's own resident size says (/proc/self/statm).
// Each figure is measured in a child process of its own, from that child's resident size once
// the module is loaded and one instance was made and freed (so the code and the libraries the
// instances touch are counted as the module, not as an instance):
//   one:    one instance, default patch, prepared at 48 kHz and rendering a chord
//   reverb: the same instance with 1..5 slots playing the reverb (each slot's increment)
//   eight:  eight default instances
// Usage: mv7_memory  (prints one line per figure, in MB of 2^20 bytes)
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "params/ParamId.h"
#include "plugin/PluginInstance.h"

namespace {

using mv7::plugin::Morva7;
namespace params = mv7::params;

constexpr double kRate = 48000.0;
constexpr int kBlock = 64;

double ResidentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A default instance as a host sets it up: every value applied, prepared, a chord rendered.
std::unique_ptr<Morva7> MakeDefault() {
  auto p = mv7::plugin::CreatePluginInstance({});
  p->OnParamsReset(ParamChangeSource::Reset);
  p->ChangeBlockSize(kBlock);
  p->SetSampleRate(kRate);
  p->OnReset();
  p->OnActivate(true);
  return p;
}

void Render(Morva7& p, int blocks) {
  std::vector<double> left(kBlock), right(kBlock);
  double* outputs[2] = {left.data(), right.data()};
  for (int note : {48, 55, 60, 64, 67, 72}) p.HandleMidiMsg(MidiMsg::NoteOn(0, note, 100));
  for (int i = 0; i < blocks; ++i) p.RenderBlock(nullptr, outputs, kBlock);
}

// The page choosing a type: the value stored, then the change (made on this thread).
void ChooseType(Morva7& p, int slot, int type) {
  const int index = params::SlotTypeIndex(slot);
  p.ParamAt(index)->Set(type);
  p.OnParamChange(index);
}

// Runs `measure` in a child process and waits for it.
template <typename F>
void InChild(F measure) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    {
      auto warm = MakeDefault();  // the module's code and tables paged in
      Render(*warm, 50);
    }
    measure(ResidentMb());
    std::fflush(stdout);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

}  // namespace

int main() {
  std::printf("resident memory above the loaded module (MB), 48 kHz, %d-frame blocks\n", kBlock);
  InChild([](double base) {
    auto p = MakeDefault();
    Render(*p, 200);
    const double one = ResidentMb() - base;
    std::printf("one default instance:            %7.2f   (goal <= 10)\n", one);
    double previous = ResidentMb();
    for (int slot = 0; slot < 5; ++slot) {
      ChooseType(*p, slot, static_cast<int>(mv7::dsp::EffectType::Reverb));
      Render(*p, 400);  // the tail runs through every line
      const double now = ResidentMb();
      std::printf("  + reverb in slot %d:             %7.2f   (goal <= 9)\n", slot + 1, now - previous);
      previous = now;
    }
    p->OnActivate(false);
  });
  InChild([](double base) {
    std::vector<std::unique_ptr<Morva7>> instances;
    for (int i = 0; i < 8; ++i) {
      instances.push_back(MakeDefault());
      Render(*instances.back(), 200);
    }
    std::printf("eight default instances:         %7.2f   (goal <= 80)\n", ResidentMb() - base);
    for (auto& p : instances) p->OnActivate(false);
  });
  return 0;
}
