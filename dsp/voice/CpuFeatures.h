// Which vector code this processor runs: the ladder filter's four-lane AVX2 core, the voice
// kernel's four lanes (AVX2) or eight (AVX-512). Decided once per process from CPUID and XGETBV;
// the decisions themselves are pure functions so every case can be tested, and tests and
// benchmarks can force the other paths.
#pragma once

#include <cstdint>

namespace mv7::dsp {

struct CpuidReadings {
  uint32_t maxLeaf = 0;   // CPUID leaf 0, EAX
  uint32_t leaf1Ecx = 0;  // CPUID leaf 1, ECX (bit 27 OSXSAVE, bit 28 AVX)
  uint64_t xcr0 = 0;      // XGETBV(0) (bit 1 SSE state, bit 2 AVX state, bits 5-7 AVX-512 state);
                          // read only when OSXSAVE is set
  uint32_t leaf7Ebx = 0;  // CPUID leaf 7 sub-leaf 0, EBX (bit 5 AVX2, bit 16 AVX-512 F)
};

// The AVX2 decision from the register values.
bool DecideAvx2(const CpuidReadings& r) noexcept;
// The AVX-512 (foundation) decision: AVX2, the instructions, and the OS saving the mask and
// upper vector registers.
bool DecideAvx512(const CpuidReadings& r) noexcept;

// Reads the registers of this processor.
CpuidReadings ReadCpuid() noexcept;

// Which vector path the voices use (the ladder's own cores take AVX2 for AVX-512).
enum class SimdPath { kScalar = 0, kSse2 = 1, kAvx2 = 2, kAvx512 = 3 };

// True when this processor and operating system run AVX2 (AVX-512) code (probed once, on first
// use).
bool Avx2Available() noexcept;
bool Avx512Available() noexcept;

// The path in force: the best available unless a test or benchmark forced one.
SimdPath ActiveSimdPath() noexcept;

// Forces a path (a forced path the machine lacks falls back to the best one below it); reset
// with ClearSimdPathOverride. Also read from MV7_SIMD=scalar|sse2|avx2|avx512 at first use.
void ForceSimdPath(SimdPath path) noexcept;
void ClearSimdPathOverride() noexcept;

}  // namespace mv7::dsp
