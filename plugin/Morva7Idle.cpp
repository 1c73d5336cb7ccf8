// The idle tick: the one place where work that other threads only asked for is done, every
// 20 ms on the user-interface thread, in a fixed order (later steps see the earlier ones' work
// within the same tick). Every queue it drains has the audio thread as its only producer.
#include <array>
#include <cmath>
#include <limits>

#include "params/ParamId.h"
#include "plugin/Morva7.h"

namespace mv7::plugin {

namespace {

constexpr float kPeakDecay = 0.93f;  // per tick: about 0.63 dB, 31.5 dB a second
constexpr float kMeterFloorDb = -60.0f;

// Decays a held peak and returns the value it held before. The compare-and-swap retries with
// the value the audio thread raised it to meanwhile, so that peak is decayed, not lost.
float TakeAndDecayPeak(std::atomic<float>& peak) noexcept {
  float held = peak.load(std::memory_order_relaxed);
  while (!peak.compare_exchange_weak(held, held * kPeakDecay, std::memory_order_relaxed)) {
  }
  return held;
}

float MeterDb(float peak) noexcept {
  if (!(peak > 0.0f)) return kMeterFloorDb;
  return std::fmax(kMeterFloorDb, 20.0f * std::log10(peak));
}

}  // namespace

void Morva7::OnIdle() {
  ResendAllValues();
  RestoreLinkPorts();
  PollLinkInput();
  HostSysExFallback();
  ApplyParamRequests();
  ForwardCcEchoes();
  AssignLearnCaptures();
  SendHandshakeReplies();
  StepHandshakeRecords();
  CompleteBulkDump();
  CheckDumpTimeouts();
  SendMetersAndWheels();
  if constexpr (kInstrumentBuild) PollWindowState();
}

void Morva7::ResendAllValues() {
  if (!TakeResendAll()) return;
  ScopedSuppressMksEcho suppress(*this);
  for (int i = 0; i < params::kNumParams; ++i) SendParamValueToUI(i, NormalizedParamValue(i), true);
}

void Morva7::ApplyParamRequests() {
  ScopedSuppressMksEcho suppress(*this);
  const auto apply = [this](const ParamRequest& r) {
    if (r.index < 0 || r.index >= params::kNumParams) return;
    SetParamFromUI(r.index, r.normalized);
    SendParamValueToUI(r.index, r.normalized, true);
  };
  ParamRequest request;
  while (mParamRequestsToUI.Pop(request)) apply(request);
  while (PopLinkParamRequest(request)) apply(request);
}

void Morva7::ForwardCcEchoes() {
  // The last value per parameter: a knob sweep of any length is one page update per tick.
  std::array<double, params::kNumSynthParams> last;
  std::array<bool, params::kNumSynthParams> seen{};
  bool any = false;
  ParamRequest echo;
  while (mCcParamEchoes.Pop(echo)) {
    if (!midilink::IsMappableParam(echo.index)) continue;
    last[static_cast<std::size_t>(echo.index)] = echo.normalized;
    seen[static_cast<std::size_t>(echo.index)] = true;
    any = true;
  }
  if (!any) return;
  ScopedSuppressMksEcho suppress(*this);
  for (int i = 0; i < params::kNumSynthParams; ++i) {
    if (seen[static_cast<std::size_t>(i)]) SendParamValueToUI(i, last[static_cast<std::size_t>(i)], true);
  }
}

void Morva7::AssignLearnCaptures() {
  bool applied = false;
  midilink::CcAssignment capture;
  while (mLearnCaptures.Pop(capture)) {
    if (!midilink::IsLearnableParam(capture.paramIdx) || !midilink::IsController(capture.cc)) continue;
    AssignCc(capture.paramIdx, capture.cc);
    applied = true;
  }
  if (!applied) return;
  mMidiLearnTarget.store(-1, std::memory_order_relaxed);  // learning stays on for the next one
  SendMidiLearnState();
}

void Morva7::SendMetersAndWheels() {
  SendControlIfChanged(kOutMeterL, MeterDb(TakeAndDecayPeak(mPeakL)));
  SendControlIfChanged(kOutMeterR, MeterDb(TakeAndDecayPeak(mPeakR)));
  SendControlIfChanged(kPitchBendTag, (mShownPitchBend.load(std::memory_order_relaxed) + 1.0) * 0.5);
  SendControlIfChanged(kModWheelTag, mShownModWheel.load(std::memory_order_relaxed));
  SendControlIfChanged(kPerfVolumeTag, mShownPerfVolume.load(std::memory_order_relaxed));
  SendControlIfChanged(kHostTempoTag, mShownTempo.load(std::memory_order_relaxed) / 1000.0);
}

void Morva7::SendControlIfChanged(ControlTag tag, double value) {
  // Compared as the page reads it (six decimals), so a peak decaying far below the floor, or a
  // wheel moving by less than a step, sends nothing.
  const double sent = std::round(value * 1e6) / 1e6;
  double& last = mSentControls[static_cast<std::size_t>(tag)];
  if (sent == last) return;
  last = sent;
  SendControlValueToUI(tag, value);
}

void Morva7::OnEditorOpened() {
  mSentControls.fill(std::numeric_limits<double>::quiet_NaN());
  IPlugAPIBase::OnEditorOpened();
}

}  // namespace mv7::plugin
