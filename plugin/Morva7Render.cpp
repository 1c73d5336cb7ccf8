// Block rendering: note delivery at the exact sample, both parts at the oversampled rate, the
// mix by stereo mode and balance, decimation to the host rate, the output stage, the meters.
#include <algorithm>
#include <cmath>

#include "dsp/voice/Clamp.h"
#include "plugin/DenormalGuard.h"
#include "plugin/Morva7.h"
#include "plugin/framework/AudioThreadScope.h"

namespace mv7::plugin {

PartGains BalanceGains(double b) noexcept {
  const double m = std::max(b, 1.0 - b);
  if (m > 1e-9) return {b / m, (1.0 - b) / m};
  return {1.0, 1.0};
}

void Morva7::ReconfigureOversampling() noexcept {
  const double rate = mOversampling * dsp::SanitizeSampleRate(SampleRate());
  mUpper.Prepare(rate);
  mLower.Prepare(rate);
  SharedNoise.Prepare(rate);
  SharedNoise.SetWaveform(dsp::Waveform::Noise);
  mDecimatorL.Reset();
  mDecimatorR.Reset();
  ++mReconfigureCount;
}

void Morva7::RenderBlock(double** inputs, double** outputs, int frames) {
  ScopedFlushDenormals flushDenormals;  // restores the caller's control word on every way out
  iplug::AudioThreadScope audioThread;
  // Changes made on other threads since the last block, before anything renders.
  ApplyPendingChanges();
  // Effect instances and reverb cores the hand-over's worker has made since.
  mRack.SetMayAllocate(RenderingOffline());
  mRack.CollectDeliveries();
  if (frames <= 0 || !outputs || !outputs[0] || !outputs[1]) return;
  if constexpr (kInstrumentBuild) {
    RenderInstrumentBlock(outputs, frames);
  } else {
    RenderEffectBlock(inputs, outputs, frames);  // plugin/fx
  }
}

void Morva7::RenderInstrumentBlock(double** outputs, int frames) noexcept {
  const int requested = mRequestedOversampling.load(std::memory_order_relaxed);
  if (requested != mOversampling) {
    mOversampling = requested;
    ReconfigureOversampling();
  }

  const TimeInfo& time = GetTimeInfo();
  mRack.SetTempo(time.tempo);
  if (time.tempo > 0.0) mLastTempo.store(time.tempo, std::memory_order_relaxed);
  mShownTempo.store(time.tempo, std::memory_order_relaxed);
  mUpper.SetTempo(time.tempo);
  mLower.SetTempo(time.tempo);

  // The arpeggiator hand-off: whenever the active arpeggiator appears, goes, is replaced or is
  // reset, what it started in the parts is ended.
  dsp::Arpeggiator* arp = mRack.FindActiveArpeggiator();
  if (arp != mLastArp) {
    FlushPendingNotes();
    if (arp) {
      mUpper.AllNotesOff();
      mLower.AllNotesOff();
      arp->Reset();
    }
    mLastArp = arp;
    mLastArpResetCount = arp ? arp->ResetCounter() : 0;
  } else if (arp && arp->ResetCounter() != mLastArpResetCount) {
    FlushPendingNotes();
    mLastArpResetCount = arp->ResetCounter();
  }
  mArpEventCount =
      arp ? arp->GenerateEvents(frames, mArpEvents, kMaxArpEvents, time.ppqPos, time.transportIsRunning) : 0;
  mArpEventCount = std::clamp(mArpEventCount, 0, kMaxArpEvents);
  mArpEventNext = 0;

  mBlockKeyMode = mKeyMode;
  mBlockSplitPoint = mSplitPoint;
  const bool separate = mStereoMode != 0;
  const bool noise = mUpper.NoiseUsed() || mLower.NoiseUsed();
  double balance = mBalanceSmoothed.current;
  PartGains gains = BalanceGains(balance);
  const int factor = mOversampling;

  double* outL = outputs[0];
  double* outR = outputs[1];
  float peakL = 0.0f, peakR = 0.0f;
  double subL[kMaxOversampling], subR[kMaxOversampling];

  // A load's resets wait for the silence of its mute gap (or for its end, when there is none),
  // and the notes played meanwhile wait for them.
  std::int32_t loadSilence = mLoadSilence.load(std::memory_order_acquire);

  for (int i = 0; i < frames; ++i) {
    if (!LoadSilenceWaits(loadSilence)) RouteMidiNotes(i);
    RouteArpNotes(i);

    const double b = mBalanceSmoothed.Next();
    if (b != balance) {
      balance = b;
      gains = BalanceGains(b);
    }

    for (int s = 0; s < factor; ++s) {
      const double n = noise ? SharedNoise.Tick() : 0.0;
      const double u = mUpper.Render(n);
      const double l = mLower.Render(n);
      if (separate) {
        subL[s] = u;
        subR[s] = l;
      } else {
        subL[s] = subR[s] = u * gains.upper + l * gains.lower;
      }
    }

    double left, right;
    if (factor == 4) {
      left = mDecimatorL.Process4x(subL);
      right = mDecimatorR.Process4x(subR);
    } else if (factor == 2) {
      left = mDecimatorL.Process2x(subL);
      right = mDecimatorR.Process2x(subR);
    } else {
      left = subL[0];
      right = subR[0];
    }

    OutputStage(left, right);
    outL[i] = left;
    outR[i] = right;
    peakL = std::max(peakL, static_cast<float>(std::fabs(left)));
    peakR = std::max(peakR, static_cast<float>(std::fabs(right)));
  }

  mNoteQueue.EndBlock(frames);
  RaisePeak(mPeakL, peakL);
  RaisePeak(mPeakR, peakR);
}

void Morva7::OutputStage(double& left, double& right) noexcept {
  const double g = mPerfVolumeSmoothed.Next();
  left *= g;
  right *= g;
  mRack.Process(left, right);
  const double e = mMuteGap.Next();
  const double v = mLevel.Next();
  left = v * e * left;
  right = v * e * right;
  left = mDcL.Process(left, mDcCoefficient);
  right = mDcR.Process(right, mDcCoefficient);
}

}  // namespace mv7::plugin
