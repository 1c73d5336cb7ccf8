// Where an object's per-sample record lives: in a record of its own when it stands on its own, or,
// for a part's voice, in the voice's lane of the part's banks (Record<Lane4>, Record<Lane8>: every
// field holds the bank's voices' values side by side), where the part's vector kernel reads a field
// of a whole bank with one load. A part places its voices' records once, when it builds its banks;
// from then on the bank is their only home, and the record of their own, taken at construction, is
// given back (a part's 32 voices would otherwise carry some 56 KB never read). The object reaches its
// fields through Ref(), a record of references to wherever they live, so its own code does not care
// where that is. Copies take the values into a record of their own (construction only: a copy
// allocates; assignment never does).
#pragma once

#include <memory>
#include <utility>

namespace mv7::dsp {

// One field of a bank: a double per voice.
struct Lane1 {
  double v[1];
};
struct alignas(16) Lane2 {
  double v[2];
};
struct alignas(32) Lane4 {
  double v[4];
};
struct alignas(64) Lane8 {
  double v[8];
};

// Doubles between one voice's fields in a bank of `Lane`.
template <class Lane>
constexpr int kLaneStride = int(sizeof(Lane) / sizeof(double));

template <template <class> class Record>
class LaneRecord {
 public:
  static constexpr int kFields = int(sizeof(Record<double>) / sizeof(double));

  explicit LaneRecord(const Record<double>& initial) : mOwn(new Record<double>(initial)) {}
  LaneRecord(const LaneRecord& other) : mOwn(new Record<double>(other.Value())) {}
  // The values go wherever this record lives.
  LaneRecord& operator=(const LaneRecord& other) noexcept {
    if (this != &other) Assign(other.Value());
    return *this;
  }

  // The fields, wherever they live.
  // (Always inlined: the references a caller does not use then cost nothing.)
  [[gnu::always_inline]] Record<double&> Ref() noexcept {
    return MakeRef(std::make_integer_sequence<int, kFields>{});
  }
  [[gnu::always_inline]] Record<const double&> Ref() const noexcept {
    return MakeConstRef(std::make_integer_sequence<int, kFields>{});
  }
  Record<double> Value() const noexcept { return MakeValue(std::make_integer_sequence<int, kFields>{}); }
  void Assign(const Record<double>& r) noexcept {
    const double* in = reinterpret_cast<const double*>(&r);
    for (int i = 0; i < kFields; ++i) mBase[i * mStride] = in[i];
  }

  // The record lives in lane `lane` of `bank` from now on, with the values it has now; its own record
  // is given back. (For the part building its banks, off the audio thread the first time.)
  template <class Lane>
  void Place(Record<Lane>* bank, int lane) noexcept {
    const Record<double> now = Value();
    mBase = reinterpret_cast<double*>(bank) + lane;
    mStride = kLaneStride<Lane>;
    Assign(now);
    mOwn.reset();  // (a no-op once placed: a placed record moves without allocating or freeing)
  }
  // Two records of one part's banks trade places, each keeping its values. (Both placed: a record
  // of its own never trades.)
  void TradePlaces(LaneRecord& other) noexcept {
    const Record<double> mine = Value(), theirs = other.Value();
    std::swap(mBase, other.mBase);
    std::swap(mStride, other.mStride);
    Assign(mine);
    other.Assign(theirs);
  }
  // Field i is at Base()[i * Stride()].
  double* Base() noexcept { return mBase; }
  const double* Base() const noexcept { return mBase; }
  int Stride() const noexcept { return mStride; }

 private:
  template <int... I>
  [[gnu::always_inline]] Record<double&> MakeRef(std::integer_sequence<int, I...>) noexcept {
    return Record<double&>{mBase[I * mStride]...};
  }
  template <int... I>
  [[gnu::always_inline]] Record<const double&> MakeConstRef(std::integer_sequence<int, I...>) const noexcept {
    return Record<const double&>{mBase[I * mStride]...};
  }
  template <int... I>
  Record<double> MakeValue(std::integer_sequence<int, I...>) const noexcept {
    return Record<double>{mBase[I * mStride]...};
  }

  std::unique_ptr<Record<double>> mOwn;  // none once placed
  double* mBase = reinterpret_cast<double*>(mOwn.get());
  int mStride = 1;
};

}  // namespace mv7::dsp
