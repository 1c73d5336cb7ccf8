// Flush-to-zero and denormals-are-zero for the length of a scope. Decaying filter and reverb
// tails would otherwise run into denormal numbers, which cost many times a normal operation.
// The caller's control word is restored on every way out of the scope, so a host (or a test)
// never sees its own floating-point mode changed. On a processor without these modes the guard
// does nothing.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64)
#include <xmmintrin.h>
#define MV7_HAS_MXCSR 1
#else
#define MV7_HAS_MXCSR 0
#endif

namespace mv7::plugin {

inline constexpr std::uint32_t kFlushDenormalBits = 0x8040;  // FTZ (bit 15) and DAZ (bit 6)

// The processor's floating-point control word (MXCSR), 0 where there is none.
inline std::uint32_t ReadFpControlWord() noexcept {
#if MV7_HAS_MXCSR
  return _mm_getcsr();
#else
  return 0;
#endif
}

inline void WriteFpControlWord(std::uint32_t word) noexcept {
#if MV7_HAS_MXCSR
  _mm_setcsr(word);
#else
  (void)word;
#endif
}

class ScopedFlushDenormals {
 public:
  ScopedFlushDenormals() noexcept : mSaved(ReadFpControlWord()) {
    WriteFpControlWord(mSaved | kFlushDenormalBits);
  }
  ~ScopedFlushDenormals() { WriteFpControlWord(mSaved); }
  ScopedFlushDenormals(const ScopedFlushDenormals&) = delete;
  ScopedFlushDenormals& operator=(const ScopedFlushDenormals&) = delete;

 private:
  std::uint32_t mSaved;
};

}  // namespace mv7::plugin
