// Whether the ladder filter may run its four-lane AVX2 core. Decided once per process from
// CPUID and XGETBV; the decision itself is a pure function so every case can be tested,
// and tests and benchmarks can force the other paths.
#pragma once

#include <cstdint>

namespace mv7::dsp {

struct CpuidReadings {
  uint32_t maxLeaf = 0;     // CPUID leaf 0, EAX
  uint32_t leaf1Ecx = 0;    // CPUID leaf 1, ECX (bit 27 OSXSAVE, bit 28 AVX)
  uint64_t xcr0 = 0;        // XGETBV(0) (bit 1 SSE state, bit 2 AVX state); read only when OSXSAVE is set
  uint32_t leaf7Ebx = 0;    // CPUID leaf 7 sub-leaf 0, EBX (bit 5 AVX2)
};

// The AVX2 decision from the register values.
bool DecideAvx2(const CpuidReadings& r) noexcept;

// Reads the registers of this processor.
CpuidReadings ReadCpuid() noexcept;

// Which vector path the ladder uses.
enum class SimdPath { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// True when this processor and operating system run AVX2 code (probed once, on first use).
bool Avx2Available() noexcept;

// The path in force: the best available unless a test or benchmark forced one.
SimdPath ActiveSimdPath() noexcept;

// Forces a path (a forced AVX2 on a machine without it falls back to SSE2); reset with
// ClearSimdPathOverride. Also read from MV7_SIMD=scalar|sse2|avx2 at first use.
void ForceSimdPath(SimdPath path) noexcept;
void ClearSimdPathOverride() noexcept;

}  // namespace mv7::dsp
