// Where an object's per-sample record lives: inside the object when it stands on its own, or, for
// a part's voice, in the voice's lane of the part's banks (Record<Lane4>, Record<Lane8>: every field
// holds the bank's voices' values side by side), where the part's vector kernel reads a field of a
// whole bank with one load. A part places its voices' records once, when it builds its banks; from
// then on the bank is their only home (the object's own record is not read again). The object
// reaches its fields through Ref(), a record of references to wherever they live, so its own code
// does not care where that is. Copies take the values and keep their records inside themselves.
#pragma once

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

  explicit LaneRecord(const Record<double>& initial) noexcept : mOwn(initial) {}
  LaneRecord(const LaneRecord& other) noexcept : mOwn(other.Value()) {}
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

  // The record lives in lane `lane` of `bank` from now on, with the values it has now. (For the
  // part building its banks; never on the way through a sample.)
  template <class Lane>
  void Place(Record<Lane>* bank, int lane) noexcept {
    const Record<double> now = Value();
    mBase = reinterpret_cast<double*>(bank) + lane;
    mStride = kLaneStride<Lane>;
    Assign(now);
  }
  // Two records of one part's banks trade places, each keeping its values. (Both placed: a record
  // kept inside its object never trades.)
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

  Record<double> mOwn;
  double* mBase = reinterpret_cast<double*>(&mOwn);
  int mStride = 1;
};

}  // namespace mv7::dsp
