#include "dsp/effects/EQ3Band.h"

#include <cmath>
#include <numbers>

#include "dsp/voice/Clamp.h"

namespace mv7::dsp {

namespace {

struct Coefficients {
  double b0, b1, b2, a1, a2;
};

// Cookbook shelves with slope given as Q: A = 10^(gain/40), alpha = sin(w) / (2Q).
Coefficients LowShelf(double hz, double gainDb, double q, double rate) noexcept {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double c = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  const double k = 2.0 * std::sqrt(a) * alpha;
  const double a0 = (a + 1.0) + (a - 1.0) * c + k;
  return {a * ((a + 1.0) - (a - 1.0) * c + k) / a0, 2.0 * a * ((a - 1.0) - (a + 1.0) * c) / a0,
          a * ((a + 1.0) - (a - 1.0) * c - k) / a0, -2.0 * ((a - 1.0) + (a + 1.0) * c) / a0,
          ((a + 1.0) + (a - 1.0) * c - k) / a0};
}

Coefficients HighShelf(double hz, double gainDb, double q, double rate) noexcept {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double c = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  const double k = 2.0 * std::sqrt(a) * alpha;
  const double a0 = (a + 1.0) - (a - 1.0) * c + k;
  return {a * ((a + 1.0) + (a - 1.0) * c + k) / a0, -2.0 * a * ((a - 1.0) + (a + 1.0) * c) / a0,
          a * ((a + 1.0) + (a - 1.0) * c - k) / a0, 2.0 * ((a - 1.0) - (a + 1.0) * c) / a0,
          ((a + 1.0) - (a - 1.0) * c - k) / a0};
}

Coefficients Peak(double hz, double gainDb, double q, double rate) noexcept {
  const double a = std::pow(10.0, gainDb / 40.0);
  const double w = 2.0 * std::numbers::pi * hz / rate;
  const double c = std::cos(w);
  const double alpha = std::sin(w) / (2.0 * q);
  const double a0 = 1.0 + alpha / a;
  return {(1.0 + alpha * a) / a0, -2.0 * c / a0, (1.0 - alpha * a) / a0, -2.0 * c / a0,
          (1.0 - alpha / a) / a0};
}

template <typename S>
void Assign(S& section, const Coefficients& k) noexcept {
  section.b0 = k.b0;
  section.b1 = k.b1;
  section.b2 = k.b2;
  section.a1 = k.a1;
  section.a2 = k.a2;
}

}  // namespace

double EQ3Band::ClampFrequency(double hz) const noexcept {
  // The bilinear designs fold over near Nyquist; 0.45 x rate keeps every section well-formed.
  return Clamp(hz, 10.0, 0.45 * mSampleRate);
}

void EQ3Band::DesignLow() noexcept {
  const Coefficients k = LowShelf(ClampFrequency(mLowHz), mLowGainDb / kShelfSections, kShelfQ, mSampleRate);
  for (int i = 0; i < kShelfSections; ++i) Assign(mSections[static_cast<std::size_t>(i)], k);
}

void EQ3Band::DesignMid() noexcept {
  Assign(mSections[3], Peak(ClampFrequency(mMidHz), mMidGainDb, kPeakQ, mSampleRate));
}

void EQ3Band::DesignHigh() noexcept {
  const Coefficients k =
      HighShelf(ClampFrequency(mHighHz), mHighGainDb / kShelfSections, kShelfQ, mSampleRate);
  for (int i = 4; i < kSectionCount; ++i) Assign(mSections[static_cast<std::size_t>(i)], k);
}

void EQ3Band::Prepare(double sampleRate) {
  mSampleRate = SanitizeSampleRate(sampleRate);
  // Frequencies and gains are kept in hertz and decibels, so the designs follow the new rate.
  DesignLow();
  DesignMid();
  DesignHigh();
  Reset();
}

void EQ3Band::Reset() {
  for (Section& s : mSections) {
    s.lx1 = s.lx2 = s.ly1 = s.ly2 = 0.0;
    s.rx1 = s.rx2 = s.ry1 = s.ry2 = 0.0;
  }
}

void EQ3Band::SetParameter(int index, double value) {
  const double v = Clamp(value, 0.0, 1.0);
  switch (index) {
    case 0:
      mLowGainDb = GainDb(v);
      DesignLow();
      break;
    case 1:
      mLowHz = 50.0 * std::pow(10.0, v);
      DesignLow();
      break;
    case 2:
      mMidGainDb = GainDb(v);
      DesignMid();
      break;
    case 3:
      mMidHz = 200.0 * std::pow(25.0, v);
      DesignMid();
      break;
    case 4:
      mHighGainDb = GainDb(v);
      DesignHigh();
      break;
    case 5:
      mHighHz = 2000.0 * std::pow(6.0, v);
      DesignHigh();
      break;
    default:
      break;
  }
}

void EQ3Band::Process(double& left, double& right) {
  double l = left;
  double r = right;
  for (Section& s : mSections) {
    const double yl = s.b0 * l + s.b1 * s.lx1 + s.b2 * s.lx2 - s.a1 * s.ly1 - s.a2 * s.ly2;
    s.lx2 = s.lx1;
    s.lx1 = l;
    s.ly2 = s.ly1;
    s.ly1 = yl;
    l = yl;
    const double yr = s.b0 * r + s.b1 * s.rx1 + s.b2 * s.rx2 - s.a1 * s.ry1 - s.a2 * s.ry2;
    s.rx2 = s.rx1;
    s.rx1 = r;
    s.ry2 = s.ry1;
    s.ry1 = yr;
    r = yr;
  }
  left = l;
  right = r;
}

}  // namespace mv7::dsp
