// The effect build's block: the stereo input straight through the output stage (performance
// volume, the rack, the mute gap, the level, the DC blocker). The parts are kept prepared and
// receive their notes, but nothing of them is rendered, no noise is ticked and nothing is
// decimated, so the voices cost nothing here; balance and stereo mode have no effect.
#include <algorithm>
#include <cmath>

#include "plugin/Morva7.h"

namespace mv7::plugin {

void Morva7::RenderEffectBlock(double** inputs, double** outputs, int frames) noexcept {
  const int requested = mRequestedOversampling.load(std::memory_order_relaxed);
  if (requested != mOversampling) {
    mOversampling = requested;
    ReconfigureOversampling();
  }

  const double tempo = GetTimeInfo().tempo;
  mRack.SetTempo(tempo);
  if (tempo > 0.0) mLastTempo.store(tempo, std::memory_order_relaxed);
  mShownTempo.store(tempo, std::memory_order_relaxed);
  mUpper.SetTempo(tempo);
  mLower.SetTempo(tempo);

  // A missing input (no pointers at all, a channel the host left out) is silence, never read.
  // One input pointer feeds both sides.
  const double* inL = inputs ? inputs[0] : nullptr;
  const double* inR = inputs && inputs[1] ? inputs[1] : inL;

  double* outL = outputs[0];
  double* outR = outputs[1];
  float peakL = 0.0f, peakR = 0.0f;
  std::int32_t loadSilence = mLoadSilence.load(std::memory_order_acquire);  // as the instrument's
  for (int i = 0; i < frames; ++i) {
    MidiMsg m;
    if (!LoadSilenceWaits(loadSilence))
      while (mNoteQueue.PopDue(i, m)) RouteNoteEvent(m);
    double left = inL ? inL[i] : 0.0;
    double right = inR ? inR[i] : 0.0;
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

void Morva7::RouteNoteEvent(const MidiMsg& m) noexcept {
  const int kind = m.status & 0xF0;
  if (m.status >= 0xF0 || (kind != 0x80 && kind != 0x90)) return;
  if (kind == 0x90 && m.data2 > 0) {
    NoteOnByKeyMode(mKeyMode, mSplitPoint, m.data1, m.data2 / 127.0, m.status & 0x0F);
  } else {
    NotesOffBothParts(m.data1);
  }
}

}  // namespace mv7::plugin
