// The part's batched render (every bank with a sounding voice through the voice kernel, eight,
// four, two or one to a vector) against the plain route (each voice's RenderWithNoise in turn), under every
// forced SIMD path: a fixed scene with both parts, a heavy patch, note traffic in several assign
// modes and moving parameters must give the same samples bit for bit everywhere. That scene's
// checksum is computed here on this machine. A second scene of triangles under moving pitch is held
// to a recorded checksum as well, so a faster triangle cannot change how it sounds.
// Also: nothing on the audio path allocates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "dsp/voice/CpuFeatures.h"
#include "dsp/voice/Oscillator.h"
#include "dsp/voice/ToneEngine.h"
#include "tests/common/AllocationCounter.h"
#include "tests/common/HeavyPatch.h"

namespace mv7::dsp {
namespace {

constexpr double kRate = 96000.0;  // 2x oversampling at 48 kHz

class Mxcsr {
 public:
  explicit Mxcsr(bool flushDenormals) {
#if defined(__x86_64__)
    mSaved = _mm_getcsr();
    if (flushDenormals) _mm_setcsr(mSaved | 0x8040);
#endif
  }
  ~Mxcsr() {
#if defined(__x86_64__)
    _mm_setcsr(mSaved);
#endif
  }

 private:
  unsigned mSaved = 0;
};

using scenes::ApplyHeavyPatch;  // the engine benchmark's heavy patch

// A fixed 0.6 s performance on both parts: a Poly-1 chord growing to 12 voices with releases
// and steals, then Unison-2, Solo with a legato return and Unison-1, with the cutoff, the
// resonance, the bend and the aftertouch moving and the VCO-2 noise waveform for a while.
// With `disturb`, the scene also reads every voice's filters now and then (appending what it read
// after the samples), takes one voice's ladder to change it, and replaces both parts by copies of
// themselves mid-note: none of that may change a sample.
std::vector<double> RenderScene(bool batched, bool disturb = false) {
  auto parts = std::make_unique<ToneEngine[]>(2);
  parts[1].SetLowerPart(true);
  Oscillator noise;
  noise.Prepare(kRate);
  noise.SetWaveform(Waveform::Noise);
  for (int p = 0; p < 2; ++p) {
    parts[p].Prepare(kRate);
    ApplyHeavyPatch(parts[p]);
    parts[p].SetPolyphony(p == 0 ? 12 : 16);
  }
  const int total = int(kRate * 0.6);
  std::vector<double> out(static_cast<size_t>(total) * 2);
  std::vector<double> reads;
  for (int n = 0; n < total; ++n) {
    for (int p = 0; p < 2; ++p) {
      ToneEngine& e = parts[p];
      if (n % 1500 == 0 && n < 24000) e.NoteOn(40 + (n / 1500) * 5 % 37 + p, 0.4 + 0.03 * (n / 1500 % 16));
      if (n % 2100 == 700 && n < 24000) e.NoteOff(40 + ((n - 700) / 1500) * 5 % 37 + p);
      if (n == 26000) {
        e.AllNotesOff();
        e.SetAssignMode(AssignMode::Unison2);
        e.SetUnisonDetune(0.4);
      }
      if (n == 27000 || n == 29000 || n == 31000) e.NoteOn(50 + n / 1000, 0.9);
      if (n == 36000) {
        e.AllNotesOff();
        e.SetAssignMode(AssignMode::Solo);
        e.NoteOn(60, 0.3);
      }
      if (n == 38000) e.NoteOn(67, 0.9);
      if (n == 41000) e.NoteOff(67);  // legato back to 60
      if (n == 44000) {
        e.SetAssignMode(AssignMode::Unison1);
        e.AllNotesOff();
        e.NoteOn(55, 0.7);
      }
      if (n == 47000) e.SetVco2Wave(Waveform::Noise);
      if (n == 52000) e.SetVco2Wave(Waveform::Square);
      if (n % 480 == 0) {
        e.SetVcfCutoff(300.0 + 4000.0 * (0.5 + 0.5 * std::sin(n * 1e-4)));
        e.SetVcfResonance(0.5 + 0.5 * std::sin(n * 3e-5));
        e.SetPitchBend(std::sin(n * 2e-5));
        e.SetAftertouch(0.5 + 0.5 * std::cos(n * 7e-5));
      }
    }
    const double s = noise.Tick();
    for (int p = 0; p < 2; ++p)
      out[size_t(n) * 2 + size_t(p)] = batched ? parts[p].Render(s) : parts[p].RenderReference(s);
    if (disturb) {
      for (int p = 0; p < 2; ++p) {
        const ToneEngine& e = parts[p];
        if (n % 997 == 0) {
          for (int i = 0; i < ToneEngine::kNumVoices; ++i) {
            reads.push_back(e.VoiceAt(i).Vcf().Cutoff());
            reads.push_back(e.VoiceAt(i).Vcf().OutputGain());
            reads.push_back(e.VoiceAt(i).Hpf().Coefficient());
          }
        }
        if (n % 1499 == 0) reads.push_back(parts[p].VoiceAt(n % ToneEngine::kNumVoices).Vcf().Feedback());
        if (n == 20000 || n == 33000) parts[p] = ToneEngine(parts[p]);
      }
    }
  }
  out.insert(out.end(), reads.begin(), reads.end());
  return out;
}

uint64_t Checksum(const std::vector<double>& x) {
  uint64_t h = 1469598103934665603ull;  // FNV-1a over the bits of every sample
  for (double v : x) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int b = 0; b < 8; ++b) {
      h ^= (bits >> (8 * b)) & 0xFF;
      h *= 1099511628211ull;
    }
  }
  return h;
}

size_t FirstDifference(const std::vector<double>& a, const std::vector<double>& b) {
  for (size_t i = 0; i < a.size(); ++i)
    if (std::memcmp(&a[i], &b[i], sizeof(double)) != 0) return i;
  return a.size();
}

class EngineRender : public ::testing::Test {
 protected:
  void TearDown() override { ClearSimdPathOverride(); }
};

TEST_F(EngineRender, BatchedMatchesThePlainRouteOnEverySimdPath) {
  for (bool flush : {true, false}) {
    Mxcsr mode(flush);
    ForceSimdPath(SimdPath::kScalar);
    const std::vector<double> reference = RenderScene(false);
    // The scene is not silent and not runaway.
    double peak = 0.0, energy = 0.0;
    for (double v : reference) {
      ASSERT_TRUE(std::isfinite(v));
      peak = std::max(peak, std::fabs(v));
      energy += v * v;
    }
    ASSERT_GT(energy / double(reference.size()), 1e-4);
    ASSERT_LT(peak, 50.0);
    const uint64_t sum = Checksum(reference);

    std::vector<SimdPath> paths = {SimdPath::kScalar, SimdPath::kSse2};
    if (Avx2Available()) paths.push_back(SimdPath::kAvx2);
    if (Avx512Available()) paths.push_back(SimdPath::kAvx512);
    if (Avx512Available()) paths.push_back(SimdPath::kAvx512);
    for (SimdPath path : paths) {
      ForceSimdPath(path);
      for (bool batched : {false, true}) {
        const std::vector<double> out = RenderScene(batched);
        EXPECT_EQ(Checksum(out), sum)
            << "path " << int(path) << (batched ? " batched" : " plain") << ", FTZ " << flush
            << ", first difference at sample " << FirstDifference(out, reference) / 2;
      }
    }
    std::printf("scene checksum (FTZ %d): %016llx\n", int(flush), static_cast<unsigned long long>(sum));
  }
}

// The filters' records live in the part's banks; reading the filters and copying a part must see
// and keep exactly what the plain route has.
TEST_F(EngineRender, FilterReadOutsAndPartCopiesLeaveEveryRouteExact) {
  ForceSimdPath(SimdPath::kScalar);
  const std::vector<double> undisturbed = RenderScene(false);
  const std::vector<double> reference = RenderScene(false, true);
  ASSERT_GT(reference.size(), undisturbed.size());
  ASSERT_EQ(Checksum(std::vector<double>(reference.begin(), reference.begin() + long(undisturbed.size()))),
            Checksum(undisturbed));
  std::vector<SimdPath> paths = {SimdPath::kScalar, SimdPath::kSse2};
  if (Avx2Available()) paths.push_back(SimdPath::kAvx2);
  if (Avx512Available()) paths.push_back(SimdPath::kAvx512);
  for (SimdPath path : paths) {
    ForceSimdPath(path);
    const std::vector<double> out = RenderScene(true, true);
    ASSERT_EQ(out.size(), reference.size());
    EXPECT_EQ(Checksum(out), Checksum(reference))
        << "path " << int(path) << ", first difference at " << FirstDifference(out, reference);
  }
}

// Triangles under every kind of pitch movement: vibrato from both LFO routes, cross-modulation
// driven by an envelope, glide through the top octaves where the colouring harmonics fade out (and
// up to Nyquist, where none is left), hard sync, a waveform change mid-note, the noise waveform beside
// a triangle and the HI range. Upper part: two triangles; lower part: a triangle and whatever VCO-2
// plays in turn. Flush-to-zero is on, as the block renderer sets it.
std::vector<double> RenderTriangleScene(bool batched) {
  auto parts = std::make_unique<ToneEngine[]>(2);
  parts[1].SetLowerPart(true);
  Oscillator noise;
  noise.Prepare(kRate);
  noise.SetWaveform(Waveform::Noise);
  for (int p = 0; p < 2; ++p) {
    ToneEngine& e = parts[p];
    e.Prepare(kRate);
    e.SetVco1Wave(Waveform::Triangle);
    e.SetVco2Wave(p == 0 ? Waveform::Triangle : Waveform::Sawtooth);
    e.SetVco2Range(p == 0 ? 5 : 4);  // 2' and 4': the upper part's VCO-2 reaches the fade
    e.SetVco2FineTune(p == 0 ? 5.0 : -9.0);
    e.SetVcoMix(0.5);
    e.SetXModManual(0.35);
    e.SetXModEnv1Amount(0.5);
    e.SetVcoModLfoAmount(0.6);
    e.SetVcoModEnv1Amount(1.5);
    e.SetLfo1Rate(6.1);
    e.SetLfo2Rate(4.3);
    e.SetLfo2Mode(Lfo2Mode::Vco);
    e.SetAftertouch(0.5);
    e.SetAftertouchSensitivity(0.8);
    e.SetPortamentoTime(60.0);
    e.SetVcfCutoff(6000.0);
    e.SetVcfResonance(0.3);
    e.SetVcaLevel(0.8);
    e.SetPolyphony(p == 0 ? 8 : 12);
    scenes::SetEnvelopes(e, VoiceEnvelope::Env1Pitch, 40.0, 300.0, 0.4, 200.0);
    scenes::SetEnvelopes(e, VoiceEnvelope::Env2Vca, 5.0, 400.0, 0.7, 150.0);
  }
  const int total = int(kRate * 0.6);
  std::vector<double> out(static_cast<size_t>(total) * 2);
  for (int n = 0; n < total; ++n) {
    for (int p = 0; p < 2; ++p) {
      ToneEngine& e = parts[p];
      // Poly-1 notes climbing to the top of the keyboard and falling back, with releases, so the
      // glide sweeps the voices through the fade band in both directions.
      if (n % 2400 == 0 && n < 28800) e.NoteOn(60 + (n / 2400) * 11 % 68 + p, 0.5 + 0.04 * (n / 2400 % 10));
      if (n % 3100 == 1200 && n < 28800) e.NoteOff(60 + ((n - 1200) / 2400) * 11 % 68 + p);
      if (n == 12000) e.SetVcoSync(p == 0 ? VcoSyncMode::TwoToOne : VcoSyncMode::OneToTwo);
      if (n == 20000) e.SetVcoSync(VcoSyncMode::Off);
      if (n == 30000) {
        e.AllNotesOff();
        e.SetAssignMode(AssignMode::Unison2);
        e.SetUnisonDetune(0.5);
        e.NoteOn(127 - 8 * p, 0.9);  // VCO-2 at Nyquist: no colouring at all
      }
      if (n == 36000) e.NoteOn(48, 0.7);
      if (p == 1 && n == 38000) e.SetVco2Wave(Waveform::Noise);
      if (p == 1 && n == 44000) e.SetVco2Wave(Waveform::Triangle);
      if (p == 0 && n == 46000) e.SetVco2Range(6);  // HI
      if (n == 50000) e.SetVco1Wave(Waveform::Square);
      if (n == 53000) e.SetVco1Wave(Waveform::Triangle);
      if (n % 480 == 0) {
        e.SetPitchBend(std::sin(n * 3e-5));
        e.SetAftertouch(0.5 + 0.5 * std::cos(n * 9e-5));
      }
    }
    const double s = noise.Tick();
    for (int p = 0; p < 2; ++p)
      out[size_t(n) * 2 + size_t(p)] = batched ? parts[p].Render(s) : parts[p].RenderReference(s);
  }
  return out;
}

// The triangle scene's checksum, as this engine's triangle has always sounded. It rests on the C
// library's cos (Debian 12's glibc); a deliberate change of sound, or another C library, gives a
// new value: the failure message prints it, to be copied here.
constexpr uint64_t kTriangleSceneChecksum = 0xce23e6d2bc758016ull;

TEST_F(EngineRender, TriangleSceneKeepsItsChecksumOnEverySimdPath) {
  Mxcsr mode(true);
  ForceSimdPath(SimdPath::kScalar);
  const std::vector<double> reference = RenderTriangleScene(false);
  double peak = 0.0, energy = 0.0;
  for (double v : reference) {
    ASSERT_TRUE(std::isfinite(v));
    peak = std::max(peak, std::fabs(v));
    energy += v * v;
  }
  ASSERT_GT(energy / double(reference.size()), 1e-4);
  ASSERT_LT(peak, 50.0);
  EXPECT_EQ(Checksum(reference), kTriangleSceneChecksum)
      << std::hex << "the scalar path's checksum is now 0x" << Checksum(reference);

  std::vector<SimdPath> paths = {SimdPath::kScalar, SimdPath::kSse2};
  if (Avx2Available()) paths.push_back(SimdPath::kAvx2);
  if (Avx512Available()) paths.push_back(SimdPath::kAvx512);
  for (SimdPath path : paths) {
    ForceSimdPath(path);
    for (bool batched : {false, true}) {
      const std::vector<double> out = RenderTriangleScene(batched);
      EXPECT_EQ(Checksum(out), Checksum(reference))
          << "path " << int(path) << (batched ? " batched" : " plain") << ", first difference at sample "
          << FirstDifference(out, reference) / 2;
    }
  }
}

TEST(EngineRenderAlloc, NotesSettersAndRenderingNeverAllocate) {
  auto e = std::make_unique<ToneEngine>();
  e->Prepare(kRate);
  ApplyHeavyPatch(*e);
  e->SetPolyphony(32);
  test::CountAllocations counting;
  for (AssignMode mode :
       {AssignMode::Poly1, AssignMode::Poly2, AssignMode::Unison2, AssignMode::Unison1, AssignMode::Solo}) {
    e->SetAssignMode(mode);
    for (int k = 0; k < 40; ++k) {
      e->NoteOn(30 + k, 0.7);
      for (int i = 0; i < 200; ++i) e->Render(0.0);
      if (k % 3 == 0) e->NoteOff(30 + k - 1);
      e->SetVcfCutoff(100.0 * (k + 1));
      e->SetTempo(100.0 + k);
      e->SetDamper(k % 2 == 0);
    }
    e->AllNotesOff();
  }
  e->Reset();
  e->Prepare(kRate * 2);
  EXPECT_EQ(counting.Count(), 0);
}

}  // namespace
}  // namespace mv7::dsp
