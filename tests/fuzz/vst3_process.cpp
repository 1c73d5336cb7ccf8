// The VST 3 process call with hostile input: notes with any pitch, channel, velocity and sample
// offset (past the block too), SysEx of any bytes, and automation of any parameter id with any
// value (NaN and infinity included) at any offset. The output stays finite and every parameter
// in range.
// Input: the block length (one byte, times 8, plus 1), then records of a kind byte and its
// fields, read until the input ends.
#include <cstring>
#include <vector>

#include "Vst3Rig.h"

using mv7::fuzz::Check;
using mv7::vst3host::EventList;
using mv7::vst3host::ParameterChanges;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  mv7::fuzz::IsolateEnvironment();
  return 0;
}

namespace {

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : mData(data), mSize(size) {}
  bool More() const { return mPos < mSize; }
  template <class T>
  T Get() {
    T value{};
    const std::size_t n = mSize - mPos < sizeof(T) ? mSize - mPos : sizeof(T);
    std::memcpy(&value, mData + mPos, n);
    mPos += n;
    return value;
  }

 private:
  const std::uint8_t* mData;
  std::size_t mSize;
  std::size_t mPos = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto instance = mv7::fuzz::MakeVst3Instance();
  Reader in(data, size);
  const int frames = 1 + 8 * in.Get<std::uint8_t>();
  EventList events;
  ParameterChanges changes;
  while (in.More()) {
    const int kind = in.Get<std::uint8_t>() % 4;
    const int offset = in.Get<std::int16_t>();
    if (kind == 0) {
      const int pitch = in.Get<std::int16_t>();
      const int channel = in.Get<std::int8_t>();
      events.AddNoteOn(offset, pitch, in.Get<float>(), channel);
    } else if (kind == 1) {
      const int pitch = in.Get<std::int16_t>();
      events.AddNoteOff(offset, pitch, in.Get<std::int8_t>());
    } else if (kind == 2) {
      std::vector<std::uint8_t> bytes(in.Get<std::uint8_t>());
      for (auto& byte : bytes) byte = in.Get<std::uint8_t>();
      events.AddSysEx(offset, std::move(bytes));
    } else {
      const auto id = in.Get<std::uint16_t>();
      changes.Add(id, offset, in.Get<double>());
    }
  }
  const auto out = instance->Process(frames, &events, &changes);
  Check(mv7::fuzz::AllFinite(out.channels), "the block is finite");
  Check(mv7::fuzz::HostParamsInRange(*instance), "every parameter stays in range");
  return 0;
}
