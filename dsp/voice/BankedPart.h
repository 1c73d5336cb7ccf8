// A voice's filter whose per-sample record may stay in the voice's lane of a bank between
// samples. The filters are plain, trivially copyable objects that keep their record inside
// themselves (HotRecord.h's binding would break that), but turning a bank of filters' records onto
// the vector lanes and back every sample costs more than the filter's own arithmetic saves. So
// while a part renders a whole bank of voices with AVX2 or AVX-512, the record lives in the bank
// (Push) and the filter object holds a copy that is brought up to date when somebody looks (Get)
// or takes the filter to change it (Own; the record then lives in the filter again until the next
// Push). Rendering one voice, or two to a vector, uses the filter's own record. Copies take the
// current values and keep their record inside themselves.
//
// Part names BankedPart a friend and keeps its record in `mHot` (a Record<double>).
#pragma once

#include "dsp/voice/HotRecord.h"

namespace mv7::dsp {

template <class Part, template <class> class Record>
class BankedPart {
 public:
  static constexpr int kFields = int(sizeof(Record<double>) / sizeof(double));

  BankedPart() noexcept = default;
  BankedPart(const BankedPart& other) noexcept : mPart(other.Get()) {}
  BankedPart& operator=(const BankedPart& other) noexcept {
    if (this != &other) {
      mPart = other.Get();
      mInBank = false;  // the bank lane (if any) is stale now; the next Push refreshes it
    }
    return *this;
  }

  // The bank lane the record may live in from now on.
  template <class Lane>
  void Bind(Record<Lane>* bank, int lane) noexcept {
    Own();
    mBank = reinterpret_cast<double*>(bank);
    mLane = lane;
    mStride = kLaneStride<Lane>;
  }

  // The filter with its record up to date, for reading.
  const Part& Get() const noexcept {
    if (mInBank) Pull();
    return mPart;
  }
  // The filter, for changing: its own record is the one in force until the next Push.
  Part& Own() noexcept {
    if (mInBank) {
      Pull();
      mInBank = false;
    }
    return mPart;
  }

  // For the part's four- and eight-lane kernels: the record into the bank lane (if it is not
  // there already), and the bank.
  void Push() noexcept {
    if (mInBank) return;
    const double* own = reinterpret_cast<const double*>(&mPart.mHot);
    double* lane = mBank + mLane;
    for (int i = 0; i < kFields; ++i) lane[mStride * i] = own[i];
    mInBank = true;
  }
  // (Field 0 of lane 0 of the bank; the caller knows the bank's width.)
  double* Bank() const noexcept { return mBank; }
  // For the kernel on one or two lanes: the filter's own record, in force from now on.
  Record<double>& OwnRecord() noexcept { return Own().mHot; }
  // The filter's members outside the record (the record may be stale here).
  const Part& Outside() const noexcept { return mPart; }

 private:
  void Pull() const noexcept {
    const double* lane = mBank + mLane;
    double* own = reinterpret_cast<double*>(&mPart.mHot);
    for (int i = 0; i < kFields; ++i) own[i] = lane[mStride * i];
  }

  mutable Part mPart;  // (Get refreshes its record from the bank)
  double* mBank = nullptr;
  int mLane = 0;
  int mStride = 4;
  bool mInBank = false;
};

}  // namespace mv7::dsp
