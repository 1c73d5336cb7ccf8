// The built VST 3 bundle in our test host: the module's factory and its one class, instances
// made side by side, notes and automation reaching the sound, controllers through the MIDI
// mapping, the parameters' texts, and the state saved and restored.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/ChildProcess.h"
#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"
#include "pluginterfaces/vst/vstspeaker.h"
#include "support/Logger.h"
#include "tools/vst3host/PluginInstance.h"
#include "tools/vst3host/Vst3Module.h"
#include "vst3/Vst3StateEnvelope.h"

#if !defined(MV7_VST3_BUNDLE) || !defined(MV7_VST3_FX_BUNDLE)
#error "MV7_VST3_BUNDLE and MV7_VST3_FX_BUNDLE name the bundles under test"
#endif

// Replaced for the whole program so that one test can refuse memory to one thread (see
// RefusedAllocations); otherwise they allocate as the library's own do.
namespace {
thread_local bool tRefuseAllocations = false;
}  // namespace

void* operator new(std::size_t size) {
  if (tRefuseAllocations) throw std::bad_alloc();
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using mv7::vst3host::EventList;
using mv7::vst3host::ParameterChanges;
using mv7::vst3host::PluginInstance;

constexpr double kRate = 48000.0;
constexpr int kBlock = 256;
constexpr int kNumParams = 378;
// Parameter indices of the instrument (params/ParamId.h).
constexpr ParamID kMasterVolume = 0;
constexpr ParamID kKeyMode = 3;
constexpr ParamID kOversampling = 115;
constexpr ParamID kSlot1Type = 117;
constexpr ParamID kSlot2Type = 126;
// The four-character codes, first character in the most significant byte.
constexpr uint32 kVqzt = 0x56717A74;
constexpr uint32 kMV07 = 0x4D563037;
constexpr uint32 kMVfx = 0x4D566678;

std::string Text(const char16_t* s) {
  std::string out;
  for (; *s; ++s) out += static_cast<char>(*s < 0x80 ? *s : '?');
  return out;
}

double Peak(const std::vector<double>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  double peak = 0.0;
  for (std::size_t i = from; i < std::min(to, x.size()); ++i) peak = std::max(peak, std::fabs(x[i]));
  return peak;
}

// The process's address-space size, from /proc.
long long VmSizeBytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoll(line.substr(7)) * 1024;
  }
  return -1;
}

// While one lives, every operator new on this thread throws (the replacements above serve the
// whole test program, the module loaded into it included); other threads allocate as usual.
struct RefusedAllocations {
  RefusedAllocations() { tRefuseAllocations = true; }
  ~RefusedAllocations() { tRefuseAllocations = false; }
  RefusedAllocations(const RefusedAllocations&) = delete;
  RefusedAllocations& operator=(const RefusedAllocations&) = delete;
};

// Runs `body` in a child forked from this process, where only the calling thread runs: a limit on
// the child's address space holds the body alone, not the module's idle thread, which could fail
// an allocation of its own under it. The child's exit code, or -1 when it did not end in a minute.
int InChild(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());  // no clean-up of the parent's objects: their threads are not here
  if (pid < 0) return -1;
  return mv7::test::WaitForExit(pid, 60'000);
}

// Holds the address space to `spare` bytes above what is in use while `step` runs; false when
// the limit could not be set.
bool WithAddressSpaceOf(long long spare, const std::function<void()>& step) {
  const long long size = VmSizeBytes();
  rlimit previous{};
  if (size <= 0 || getrlimit(RLIMIT_AS, &previous) != 0) return false;
  rlimit tight = previous;
  tight.rlim_cur = static_cast<rlim_t>(size + spare);
  if (setrlimit(RLIMIT_AS, &tight) != 0) return false;
  step();
  return setrlimit(RLIMIT_AS, &previous) == 0;
}

// Waits up to 30 seconds (a loaded machine; within the test's time) for `done`.
template <class F>
bool WaitFor(F done) {
  return mv7::test::WaitUntil(done, std::chrono::seconds(30), std::chrono::milliseconds(5));
}

class Vst3Host : public ::testing::Test {
 protected:
  void SetUp() override {
    module = std::make_unique<mv7::vst3host::Vst3Module>(MV7_VST3_BUNDLE);
    FUnknownPtr<IPluginFactory2> factory2(module->Factory());
    ASSERT_TRUE(factory2);
    ASSERT_EQ(factory2->getClassInfo2(0, &classInfo), kResultOk);
  }

  // An instance initialised and (unless told otherwise) processing at 48 kHz.
  std::unique_ptr<PluginInstance> Make(bool start = true, int maxBlock = kBlock, int sampleSize = kSample32) {
    auto instance = std::make_unique<PluginInstance>(module->Factory(), classInfo.cid);
    EXPECT_TRUE(instance->Initialize());
    if (start) {
      EXPECT_TRUE(instance->Start(kRate, maxBlock, sampleSize));
    }
    return instance;
  }

  std::unique_ptr<mv7::vst3host::Vst3Module> module;
  PClassInfo2 classInfo{};
};

TEST_F(Vst3Host, GetPluginFactoryTwiceGivesTheSameFactoryWithOneMoreReference) {
  IPluginFactory* again = module->GetFactory()();
  EXPECT_EQ(again, module->Factory());
  const uint32 afterRelease = again->release();  // the second call's reference
  EXPECT_EQ(module->Factory()->addRef(), afterRelease + 1);
  module->Factory()->release();

  PFactoryInfo info;
  ASSERT_EQ(module->Factory()->getFactoryInfo(&info), kResultOk);
  EXPECT_EQ(info.flags, PFactoryInfo::kUnicode);
  EXPECT_STREQ(info.vendor, "Morva Instruments");
}

TEST_F(Vst3Host, ModuleEntryAndExitAreCounted) {
  auto entry = reinterpret_cast<bool (*)(void*)>(module->Symbol("ModuleEntry"));
  auto exit = reinterpret_cast<bool (*)()>(module->Symbol("ModuleExit"));
  ASSERT_TRUE(entry && exit);
  EXPECT_TRUE(entry(nullptr));  // a second user
  EXPECT_TRUE(exit());
  EXPECT_TRUE(exit());  // the loader's own entry, taken back early
  EXPECT_FALSE(exit()) << "no matching ModuleEntry";
  EXPECT_TRUE(entry(nullptr));  // give the loader its entry back
}

TEST_F(Vst3Host, TheModuleRegistersOneClass) {
  ASSERT_EQ(module->Factory()->countClasses(), 1);
  // The class id through the interfaces' own layout for this platform.
  const FUID expected(0xF2AEE70D, 0x00DE4F4E, kVqzt, kMV07);
  EXPECT_TRUE(FUID::fromTUID(classInfo.cid) == expected);
  const TUID inlined = INLINE_UID(0xF2AEE70D, 0x00DE4F4E, kVqzt, kMV07);
  EXPECT_EQ(std::memcmp(classInfo.cid, inlined, sizeof(TUID)), 0);
  EXPECT_STREQ(classInfo.category, "Audio Module Class");
  EXPECT_STREQ(classInfo.name, "Morva-7");
  EXPECT_EQ(classInfo.classFlags, 2u);
  EXPECT_STREQ(classInfo.subCategories, "Instrument|Synth");
  EXPECT_STREQ(classInfo.vendor, "");
  EXPECT_STREQ(classInfo.version, "1.0.15");
  EXPECT_EQ(classInfo.cardinality, PClassInfo::kManyInstances);

  FUnknownPtr<IPluginFactory3> factory3(module->Factory());
  ASSERT_TRUE(factory3);
  PClassInfoW wide{};
  ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
  EXPECT_EQ(Text(reinterpret_cast<const char16_t*>(wide.name)), "Morva-7");

  const FUID other(0xF2AEE70D, 0x00DE4F4E, kVqzt, kMVfx);
  void* obj = reinterpret_cast<void*>(1);
  EXPECT_NE(module->Factory()->createInstance(other.toTUID(), IComponent::iid, &obj), kResultOk);
  EXPECT_EQ(obj, nullptr);
}

TEST_F(Vst3Host, FourThreadsCreatingAtOnceGetFourWholeInstances) {
  std::vector<std::unique_ptr<PluginInstance>> made(4);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      ++ready;
      while (ready < 4) std::this_thread::yield();  // start together
      made[static_cast<std::size_t>(t)] = std::make_unique<PluginInstance>(module->Factory(), classInfo.cid);
    });
  }
  for (auto& thread : threads) thread.join();

  for (int t = 0; t < 4; ++t) {
    PluginInstance& instance = *made[static_cast<std::size_t>(t)];
    ASSERT_TRUE(instance.Initialize()) << t;
    ASSERT_TRUE(instance.Start(kRate, kBlock)) << t;
    EXPECT_EQ(instance.Controller()->getParameterCount(), made[0]->Controller()->getParameterCount());
    // Each its own object: a value set on one is seen on that one only.
    instance.Controller()->setParamNormalized(kKeyMode, t / 3.0);
  }
  for (int t = 0; t < 4; ++t) {
    PluginInstance& instance = *made[static_cast<std::size_t>(t)];
    EXPECT_NEAR(instance.Controller()->getParamNormalized(kKeyMode), t / 3.0, 1e-9);
    EventList notes;
    notes.AddNoteOn(0, 57 + t, 0.9f);
    const auto out = instance.Render(8192, kBlock, &notes);
    EXPECT_GT(Peak(out[0]), 1e-3) << "instance " << t << " sounds";
  }
}

// The plug-in object cannot be built (here: its memory cannot be had): the exception stays in
// the module, the host gets no instance and a log line, and the module goes on working. Only the
// calling thread is refused memory: the module's idle thread and the logger allocate as usual.
TEST_F(Vst3Host, AFailedConstructionGivesNoInstanceAndStaysInTheModule) {
  auto first = Make();  // the module's one-time set-up and its idle thread exist from here on
  void* obj = reinterpret_cast<void*>(1);
  tresult result = kResultOk;
  {
    const RefusedAllocations refused;
    result = module->Factory()->createInstance(classInfo.cid, IComponent::iid, &obj);
  }
  if (result == kResultOk && obj) {
    // Built after all: released here, so that its idle thread never outlives the module.
    static_cast<IComponent*>(obj)->release();
    FAIL() << "an instance was built with every allocation refused";
  }
  EXPECT_NE(result, kResultOk);
  EXPECT_EQ(obj, nullptr);

  std::ifstream log(std::filesystem::path(Logger::TempFolder()) / "morva7-vst3.log");
  std::stringstream text;
  text << log.rdbuf();
  EXPECT_NE(text.str().find("Vst3: creating an instance failed"), std::string::npos) << text.str();

  auto second = Make();
  EventList notes;
  notes.AddNoteOn(0, 60, 0.8f);
  EXPECT_GT(Peak(second->Render(4096, kBlock, &notes)[0]), 1e-3);
}

// The instrument's and the effect's modules in one host: each writes a log of its own, neither
// moves the other's aside, and both stay whole lines.
TEST_F(Vst3Host, TwoModulesInOneProcessKeepTheirLogsWhole) {
  const std::filesystem::path folder = Logger::TempFolder();
  auto read = [&](const char* name) {
    std::ifstream in(folder / name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  };
  auto instrument = Make();
  const std::string before = read("morva7-vst3.log");
  ASSERT_NE(before.find("logger opened"), std::string::npos);
  {
    mv7::vst3host::Vst3Module fxModule(MV7_VST3_FX_BUNDLE);
    PClassInfo info{};
    ASSERT_EQ(fxModule.Factory()->getClassInfo(0, &info), kResultOk);
    auto effect = std::make_unique<PluginInstance>(fxModule.Factory(), info.cid);
    ASSERT_TRUE(effect->Initialize());
    ASSERT_TRUE(effect->Start(kRate, kBlock));
    effect->Process(kBlock);
    auto another = Make();  // the instrument's module writes on meanwhile
  }
  const std::string mine = read("morva7-vst3.log");
  const std::string theirs = read("morva7-fx-vst3.log");
  EXPECT_EQ(mine.compare(0, before.size(), before), 0) << "the instrument's log was replaced";
  EXPECT_GT(mine.size(), before.size());
  EXPECT_NE(theirs.find("logger opened"), std::string::npos);
  for (const std::string* text : {&mine, &theirs}) {
    std::istringstream lines(*text);
    int banners = 0;
    for (std::string line; std::getline(lines, line);) {
      EXPECT_EQ(line.rfind("[", 0), 0u) << line;
      banners += line.find("logger opened") != std::string::npos;
    }
    EXPECT_EQ(banners, 1);
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    EXPECT_EQ(entry.path().filename().string().find("-prev.log"), std::string::npos) << entry.path();
}

TEST_F(Vst3Host, ANoteSoundsAtItsSampleOffsetAndItsNoteOffReleasesIt) {
  auto instance = Make();
  EventList notes;
  notes.AddNoteOn(100, 60, 0.8f);
  auto first = instance->Process(kBlock, &notes);
  ASSERT_EQ(first.result, kResultOk);
  ASSERT_EQ(first.channels.size(), 2u);
  EXPECT_EQ(Peak(first.channels[0], 0, 100), 0.0) << "nothing before the note";
  EXPECT_EQ(Peak(first.channels[1], 0, 100), 0.0);
  std::size_t onset = 100;
  while (onset < first.channels[0].size() && first.channels[0][onset] == 0.0) ++onset;
  EXPECT_LT(onset, 110u) << "sound starts at the note's offset";

  auto held = instance->Render(static_cast<int>(kRate / 2), kBlock);
  const double sustained = Peak(held[0], held[0].size() - 4800);
  EXPECT_GT(sustained, 1e-2);

  EventList release;
  release.AddNoteOff(0, 60);
  auto tail = instance->Render(static_cast<int>(4 * kRate), kBlock, &release);
  EXPECT_LT(Peak(tail[0], tail[0].size() - 4800), sustained * 1e-3) << "released";

  // The note came back out of the MIDI output, at its offset.
  bool echoed = false;
  for (const Event& e : first.events.events)
    echoed |= e.type == Event::kNoteOnEvent && e.noteOn.pitch == 60 && e.sampleOffset == 100;
  EXPECT_TRUE(echoed);
}

// Automation applies at its sample: up to the change two instances sound alike, after it they
// do not (the oversampling factor changes how the parts are rendered).
TEST_F(Vst3Host, AnAutomatedChangeReachesTheSoundAtItsSample) {
  auto plain = Make();
  auto automated = Make();
  constexpr int kChangeAt = 150;
  EventList notesA, notesB;
  notesA.AddNoteOn(0, 64, 0.9f);
  notesB.AddNoteOn(0, 64, 0.9f);
  auto warmA = plain->Render(2048, kBlock, &notesA);
  auto warmB = automated->Render(2048, kBlock, &notesB);
  ASSERT_EQ(warmA, warmB) << "two instances play the same note alike";

  ParameterChanges changes;
  changes.Add(kOversampling, kChangeAt, 1.0);  // 4x
  auto a = plain->Process(kBlock);
  auto b = automated->Process(kBlock, nullptr, &changes);
  for (int i = 0; i < kChangeAt; ++i) ASSERT_EQ(a.channels[0][i], b.channels[0][i]) << i;
  double difference = 0.0;
  for (int i = kChangeAt; i < kBlock; ++i)
    difference = std::max(difference, std::fabs(a.channels[0][i] - b.channels[0][i]));
  EXPECT_GT(difference, 0.0) << "the change is heard from its sample on";
  EXPECT_NEAR(automated->Controller()->getParamNormalized(kOversampling), 1.0, 1e-12);
}

// Master volume automated from its default -12 dB to 0 dB: the level rises by 12 dB.
TEST_F(Vst3Host, AnAutomatedVolumeSetsTheLevel) {
  auto automated = Make();
  auto reference = Make();
  EventList notesA, notesB;
  notesA.AddNoteOn(0, 60, 0.8f);
  notesB.AddNoteOn(0, 60, 0.8f);
  automated->Render(static_cast<int>(kRate / 4), kBlock, &notesA);
  reference->Render(static_cast<int>(kRate / 4), kBlock, &notesB);
  ASSERT_NEAR(automated->Controller()->normalizedParamToPlain(kMasterVolume, 1.0), 0.0, 1e-12);
  ParameterChanges changes;
  changes.Add(kMasterVolume, 0, 1.0);
  auto loud = automated->Render(static_cast<int>(kRate / 4), kBlock, nullptr, &changes);
  auto plain = reference->Render(static_cast<int>(kRate / 4), kBlock);
  const double ratio = Peak(loud[0], loud[0].size() - 2400) / Peak(plain[0], plain[0].size() - 2400);
  EXPECT_NEAR(ratio, std::pow(10.0, 12.0 / 20.0), 0.01);
}

TEST_F(Vst3Host, ABlockLargerThanAnnouncedIsCutIntoPieces) {
  auto small = Make(true, 64);
  auto reference = Make(true, 64);
  EventList notesA, notesB;
  notesA.AddNoteOn(10, 60, 0.8f);
  notesB.AddNoteOn(10, 60, 0.8f);
  auto big = small->Process(1000, &notesA);  // announced 64
  ASSERT_EQ(big.result, kResultOk);
  auto pieces = reference->Render(1000, 64, &notesB);
  EXPECT_EQ(big.channels, pieces) << "the same as the host's own 64-frame blocks, every sample written";
}

TEST_F(Vst3Host, SixtyFourBitProcessingMatchesThirtyTwo) {
  auto single = Make(true, kBlock, kSample32);
  auto dbl = Make(true, kBlock, kSample64);
  EventList a, b;
  a.AddNoteOn(0, 60, 0.8f);
  b.AddNoteOn(0, 60, 0.8f);
  const auto x = single->Render(4096, kBlock, &a);
  const auto y = dbl->Render(4096, kBlock, &b);
  double worst = 0.0;
  for (std::size_t i = 0; i < x[0].size(); ++i) worst = std::max(worst, std::fabs(x[0][i] - y[0][i]));
  EXPECT_LT(worst, 1e-6);
  EXPECT_GT(Peak(y[0]), 1e-3);
}

TEST_F(Vst3Host, BusesAndArrangements) {
  auto instance = Make(false);
  IComponent& c = *instance->Component();
  EXPECT_EQ(c.getBusCount(kAudio, kInput), 0);
  ASSERT_EQ(c.getBusCount(kAudio, kOutput), 1);
  EXPECT_EQ(c.getBusCount(kEvent, kInput), 1);
  BusInfo out{};
  ASSERT_EQ(c.getBusInfo(kAudio, kOutput, 0, out), kResultOk);
  EXPECT_EQ(out.channelCount, 2);
  EXPECT_EQ(Text(reinterpret_cast<const char16_t*>(out.name)), "Output");

  SpeakerArrangement stereo = SpeakerArr::kStereo, mono = SpeakerArr::kMono;
  EXPECT_EQ(instance->Processor()->setBusArrangements(nullptr, 0, &stereo, 1), kResultTrue);
  EXPECT_EQ(instance->Processor()->setBusArrangements(nullptr, 0, &mono, 1), kResultFalse);
  EXPECT_EQ(instance->Processor()->setBusArrangements(&stereo, 1, &stereo, 1), kResultFalse);
}

TEST_F(Vst3Host, ParametersCarryTheirTexts) {
  auto instance = Make(false);
  IEditController& c = *instance->Controller();
  int visible = 0;
  for (int32 i = 0; i < c.getParameterCount(); ++i) {
    ParameterInfo info{};
    ASSERT_EQ(c.getParameterInfo(i, info), kResultOk);
    if (info.flags & ParameterInfo::kIsHidden) continue;
    EXPECT_EQ(info.id, static_cast<ParamID>(visible)) << "parameter ids are the indices";
    EXPECT_FALSE(Text(reinterpret_cast<const char16_t*>(info.title)).empty());
    ++visible;
  }
  EXPECT_EQ(visible, kNumParams);

  ParameterInfo master{};
  c.getParameterInfo(kMasterVolume, master);
  EXPECT_EQ(Text(reinterpret_cast<const char16_t*>(master.units)), "dB");
  String128 text{};
  ASSERT_EQ(c.getParamStringByValue(kKeyMode, 1.0, text), kResultOk);
  EXPECT_EQ(Text(reinterpret_cast<const char16_t*>(text)), "Dual");
  ParamValue value = -1.0;
  const char16_t typed[] = u"Split-1";
  ASSERT_EQ(
      c.getParamValueByString(kKeyMode, const_cast<TChar*>(reinterpret_cast<const TChar*>(typed)), value),
      kResultOk);
  EXPECT_NEAR(value, 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(c.normalizedParamToPlain(kKeyMode, value), 2.0, 1e-12);

  const char16_t level[] = u"-6 dB";
  ASSERT_EQ(c.getParamValueByString(kMasterVolume, const_cast<TChar*>(reinterpret_cast<const TChar*>(level)),
                                    value),
            kResultOk);
  EXPECT_NEAR(c.normalizedParamToPlain(kMasterVolume, value), -6.0, 1e-9);
  c.getParamStringByValue(kMasterVolume, value, text);
  EXPECT_EQ(Text(reinterpret_cast<const char16_t*>(text)), "-6.0");

  ParameterInfo keyMode{};
  c.getParameterInfo(kKeyMode, keyMode);
  EXPECT_EQ(keyMode.stepCount, 3);
  EXPECT_TRUE(keyMode.flags & ParameterInfo::kIsList);
  EXPECT_TRUE(keyMode.flags & ParameterInfo::kCanAutomate);
}

// Controllers reach the plug-in through the MIDI mapping: the volume controller at 0 takes
// the output down to the bottom of the performance-volume curve, a gain of 0.002039
// (plugin/VolumeCurve.cpp).
TEST_F(Vst3Host, ControllersArriveThroughTheMidiMapping) {
  auto instance = Make();
  FUnknownPtr<IMidiMapping> mapping(instance->Controller());
  ASSERT_TRUE(mapping);
  ParamID volume = 0, bend = 0, other = 0;
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kCtrlVolume, volume), kResultTrue);
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kPitchBend, bend), kResultTrue);
  ASSERT_EQ(mapping->getMidiControllerAssignment(0, 15, kCtrlVolume, other), kResultTrue);
  EXPECT_NE(volume, other) << "each channel has its own";
  EXPECT_NE(mapping->getMidiControllerAssignment(1, 0, kCtrlVolume, other), kResultTrue) << "one event bus";
  ParameterInfo info{};
  bool listed = false;
  for (int32 i = 0; i < instance->Controller()->getParameterCount() && !listed; ++i) {
    instance->Controller()->getParameterInfo(i, info);
    listed = info.id == volume && (info.flags & ParameterInfo::kIsHidden);
  }
  EXPECT_TRUE(listed) << "the mapped parameter exists, hidden";

  // Two instances play the same note; one then gets the volume controller at 0.
  auto reference = Make();
  EventList notesA, notesB;
  notesA.AddNoteOn(0, 60, 0.8f);
  notesB.AddNoteOn(0, 60, 0.8f);
  instance->Render(static_cast<int>(kRate / 4), kBlock, &notesA);
  reference->Render(static_cast<int>(kRate / 4), kBlock, &notesB);
  ParameterChanges changes;
  changes.Add(volume, 0, 0.0);
  auto quiet = instance->Render(static_cast<int>(kRate / 4), kBlock, nullptr, &changes);
  auto full = reference->Render(static_cast<int>(kRate / 4), kBlock);
  const double ratio = Peak(quiet[0], quiet[0].size() - 2400) / Peak(full[0], full[0].size() - 2400);
  EXPECT_NEAR(ratio, 0.002039, 0.002039 * 0.02) << "controller 7 at 0: the volume curve's lowest gain";
}

TEST_F(Vst3Host, StateRoundTripsIntoAnotherInstance) {
  auto source = Make();
  source->Controller()->setParamNormalized(kKeyMode, 1.0);
  ParameterChanges changes;
  changes.Add(kMasterVolume, 0, 0.25);
  source->Process(kBlock, nullptr, &changes);
  std::vector<std::uint8_t> state;
  ASSERT_TRUE(source->GetState(state));

  auto target = Make();
  ASSERT_EQ(target->SetState(state), kResultOk);
  for (ParamID id = 0; id < static_cast<ParamID>(kNumParams); ++id)
    EXPECT_EQ(target->Controller()->getParamNormalized(id), source->Controller()->getParamNormalized(id))
        << id;
  std::vector<std::uint8_t> again;
  ASSERT_TRUE(target->GetState(again));
  EXPECT_EQ(again, state);
}

// A state the host loads (a preset recalled from its menu, a project opened) is not told back
// to it: the host reads the loaded values itself once setState returns. A restart or an edit
// afterwards reads as the plug-in changing its values on its own; Ardour then marks the preset
// it has just recalled as modified.
TEST_F(Vst3Host, ALoadedStateIsNotAnnouncedBackToTheHost) {
  auto source = Make();
  source->Controller()->setParamNormalized(kKeyMode, 1.0);
  std::vector<std::uint8_t> state;
  ASSERT_TRUE(source->GetState(state));

  auto target = Make();
  const std::size_t before = target->Handler().Calls().size();
  for (int load = 1; load <= 2; ++load) {
    SCOPED_TRACE(load);
    EXPECT_EQ(target->SetState(state), kResultOk);
    EXPECT_EQ(target->Controller()->getParamNormalized(kKeyMode), 1.0) << "the host reads the loaded value";
    target->Controller()->setParamNormalized(kKeyMode, 0.0);
  }
  // A restart would come from the module's idle thread within a tick (20 ms) of the load; a
  // quarter of a second covers that many times over, even on a loaded machine.
  std::this_thread::sleep_for(std::chrono::milliseconds(250));
  const auto calls = target->Handler().Calls();
  for (std::size_t i = before; i < calls.size(); ++i)
    ADD_FAILURE() << "the host was told " << calls[i].what << " (" << calls[i].value
                  << ") after its own load";
}

TEST_F(Vst3Host, ADamagedStateIsRefusedAndChangesNothing) {
  auto source = Make();
  source->Controller()->setParamNormalized(kKeyMode, 1.0);
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(source->GetState(good));

  auto target = Make();
  target->Controller()->setParamNormalized(kKeyMode, 1.0 / 3.0);
  std::vector<std::uint8_t> before;
  ASSERT_TRUE(target->GetState(before));

  std::vector<std::vector<std::uint8_t>> damaged;
  damaged.emplace_back();                                 // nothing
  damaged.emplace_back(good.begin(), good.begin() + 12);  // cut in the header
  damaged.emplace_back(good.begin(), good.end() - 100);   // cut in the values
  damaged.push_back(good);
  damaged.back()[40] ^= 0x10;  // one bit flipped in a value
  damaged.push_back(good);
  damaged.back()[0] = 'X';  // not ours
  for (std::size_t k = 0; k < damaged.size(); ++k) {
    EXPECT_NE(target->SetState(damaged[k]), kResultOk) << k;
    std::vector<std::uint8_t> after;
    ASSERT_TRUE(target->GetState(after));
    EXPECT_EQ(after, before) << k;
  }
  EXPECT_NEAR(target->Controller()->getParamNormalized(kKeyMode), 1.0 / 3.0, 1e-12);
  auto out = target->Render(kBlock, kBlock);
  EXPECT_TRUE(std::all_of(out[0].begin(), out[0].end(), [](double v) { return std::isfinite(v); }));
}

TEST_F(Vst3Host, AStateWithAValidEnvelopeButCutValuesRendersLikeAnUntouchedTwin) {
  // The source differs in its effect slots, so any of its values applied would change the sound.
  auto source = Make();
  source->Controller()->setParamNormalized(kSlot1Type, 0.5);
  source->Controller()->setParamNormalized(kSlot2Type, 1.0);
  source->Controller()->setParamNormalized(kMasterVolume, 0.2);
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(source->GetState(good));
  ByteChunk payload;
  mv7::vst3::StateHeader header;
  std::string error;
  ASSERT_TRUE(mv7::vst3::UnwrapState(good, payload, header, error)) << error;
  ByteChunk cut;
  cut.PutBytes(payload.Data(), 1200);  // 150 of the values, the slot types among them
  const std::vector<std::uint8_t> damaged = mv7::vst3::WrapState(cut, header.pluginVersion);

  auto twin = Make();
  auto target = Make();
  EventList notesA, notesB;
  notesA.AddNoteOn(0, 60, 0.8f);
  notesB.AddNoteOn(0, 60, 0.8f);
  twin->Render(4 * kBlock, kBlock, &notesA);
  target->Render(4 * kBlock, kBlock, &notesB);
  EXPECT_EQ(target->SetState(damaged), kResultFalse);
  const auto expected = twin->Render(16 * kBlock, kBlock);
  const auto got = target->Render(16 * kBlock, kBlock);
  ASSERT_GT(Peak(expected[0]), 1e-3);
  EXPECT_EQ(got, expected) << "a refused state leaves the sound bit for bit alone";
}

TEST_F(Vst3Host, AStateHeaderClaimingMoreThanTheStreamHoldsAllocatesNothingLarge) {
  auto instance = Make();
  std::vector<std::uint8_t> good;
  ASSERT_TRUE(instance->GetState(good));
  std::vector<std::uint8_t> forged(good.begin(), good.begin() + mv7::vst3::kStateHeaderBytes);
  const std::uint32_t claimed = mv7::vst3::kMaxStatePayloadBytes;
  std::memcpy(forged.data() + 12, &claimed, 4);  // payload size field, little-endian

  // The address space is held to 16 MiB above what is in use: reserving the claimed 64 MiB fails.
  enum { kRefused, kNoLimit, kThrew, kNotRefused, kStateChanged };
  const int outcome = InChild([&] {
    tresult result = kResultOk;
    bool threw = false;
    if (!WithAddressSpaceOf(16LL << 20, [&] {
          try {
            result = instance->SetState(forged);
          } catch (...) {
            threw = true;
          }
        }))
      return kNoLimit;
    if (threw) return kThrew;
    if (result != kResultFalse) return kNotRefused;
    std::vector<std::uint8_t> after;
    return instance->GetState(after) && after == good ? kRefused : kStateChanged;
  });
  const char* const kSaid[] = {"refused", "the limit could not be set", "it threw", "it was not refused",
                               "the state changed"};
  EXPECT_EQ(outcome, kRefused) << (outcome >= 0 && outcome <= kStateChanged ? kSaid[outcome]
                                                                            : "the child hung");
}

TEST_F(Vst3Host, SampleRatesOutsideTheSupportedRangeAreRefusedAndChangeNothing) {
  auto twin = Make();
  auto instance = Make();
  for (const double rate : {0.0, 56.0, 7999.0, 384001.0, 1e9, std::nan(""), HUGE_VAL}) {
    ProcessSetup setup{kRealtime, kSample32, kBlock, rate};
    EXPECT_EQ(instance->Processor()->setupProcessing(setup), kResultFalse) << rate;
  }
  for (const double rate : {8000.0, 384000.0}) {
    auto edge = Make(false);
    ProcessSetup setup{kRealtime, kSample32, kBlock, rate};
    EXPECT_EQ(edge->Processor()->setupProcessing(setup), kResultOk) << rate;
  }
  EventList notesA, notesB;
  notesA.AddNoteOn(0, 60, 0.8f);
  notesB.AddNoteOn(0, 60, 0.8f);
  const auto expected = twin->Render(8 * kBlock, kBlock, &notesA);
  EXPECT_EQ(instance->Render(8 * kBlock, kBlock, &notesB), expected);
}

TEST_F(Vst3Host, AHostsOwnChangeIsNotEchoedBackToIt) {
  auto instance = Make();
  // A change the host makes itself is not reported back to it.
  instance->Controller()->setParamNormalized(kMasterVolume, 0.5);
  for (const auto& call : instance->Handler().Calls()) EXPECT_NE(call.what, "perform");
  EXPECT_NEAR(instance->Controller()->getParamNormalized(kMasterVolume), 0.5, 1e-12);
}

}  // namespace
