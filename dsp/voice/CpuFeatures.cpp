#include "dsp/voice/CpuFeatures.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

namespace mv7::dsp {

bool DecideAvx2(const CpuidReadings& r) noexcept {
  if (r.maxLeaf < 7) return false;
  constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;
  if ((r.leaf1Ecx & kOsxsave) == 0 || (r.leaf1Ecx & kAvx) == 0) return false;
  constexpr uint64_t kSseAvxState = 0x6;
  if ((r.xcr0 & kSseAvxState) != kSseAvxState) return false;
  return (r.leaf7Ebx & (1u << 5)) != 0;
}

bool DecideAvx512(const CpuidReadings& r) noexcept {
  if (!DecideAvx2(r)) return false;
  constexpr uint64_t kAvx512State = 0xE6;  // SSE, AVX, opmask, upper halves of ZMM0-15, ZMM16-31
  if ((r.xcr0 & kAvx512State) != kAvx512State) return false;
  return (r.leaf7Ebx & (1u << 16)) != 0;
}

CpuidReadings ReadCpuid() noexcept {
  CpuidReadings r;
#if defined(__x86_64__) || defined(__i386__)
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(0, &a, &b, &c, &d)) return r;
  r.maxLeaf = a;
  if (r.maxLeaf >= 1) {
    __cpuid(1, a, b, c, d);
    r.leaf1Ecx = c;
  }
  if (r.leaf1Ecx & (1u << 27)) {
    // XGETBV is only legal once the OS has enabled XSAVE (OSXSAVE set).
    uint32_t lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    r.xcr0 = (uint64_t(hi) << 32) | lo;
  }
  if (r.maxLeaf >= 7) {
    __cpuid_count(7, 0, a, b, c, d);
    r.leaf7Ebx = b;
  }
#endif
  return r;
}

bool Avx2Available() noexcept {
  static const bool available = DecideAvx2(ReadCpuid());
  return available;
}

bool Avx512Available() noexcept {
  static const bool available = DecideAvx512(ReadCpuid());
  return available;
}

namespace {

constexpr int kNoOverride = -1;

int EnvOverride() noexcept {
  const char* v = std::getenv("MV7_SIMD");
  if (!v) return kNoOverride;
  if (std::strcmp(v, "scalar") == 0) return int(SimdPath::kScalar);
  if (std::strcmp(v, "sse2") == 0) return int(SimdPath::kSse2);
  if (std::strcmp(v, "avx2") == 0) return int(SimdPath::kAvx2);
  if (std::strcmp(v, "avx512") == 0) return int(SimdPath::kAvx512);
  return kNoOverride;
}

std::atomic<int>& Override() noexcept {
  static std::atomic<int> value{EnvOverride()};
  return value;
}

}  // namespace

SimdPath ActiveSimdPath() noexcept {
  const int forced = Override().load(std::memory_order_relaxed);
  if (forced == int(SimdPath::kScalar)) return SimdPath::kScalar;
  if (forced == int(SimdPath::kSse2)) return SimdPath::kSse2;
#if defined(__x86_64__)
  if (forced != int(SimdPath::kAvx2) && Avx512Available()) return SimdPath::kAvx512;
  return Avx2Available() ? SimdPath::kAvx2 : SimdPath::kSse2;
#else
  return SimdPath::kScalar;
#endif
}

void ForceSimdPath(SimdPath path) noexcept { Override().store(int(path), std::memory_order_relaxed); }

void ClearSimdPathOverride() noexcept { Override().store(kNoOverride, std::memory_order_relaxed); }

}  // namespace mv7::dsp
