// The modulation effects' reads of a forgotten line (ChorusShared.h): a read after a reset must
// give exactly what the same read gives on the line with every place older than the reset zeroed,
// whether its places are all newer than the reset, all older, or some of each, and wherever the
// read falls against the line's end and the write position.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "dsp/effects/ChorusShared.h"

namespace mv7::dsp {
namespace {

constexpr int kLength = 64;  // power of two, for the linear read's mask
constexpr int kMask = kLength - 1;

// The line as a cleared one would be: places written `written` or more samples before `newest`
// hold zero.
std::vector<double> Zeroed(const std::vector<double>& line, int newest, int written) {
  std::vector<double> out(line);
  for (int age = written; age < kLength; ++age)
    out[static_cast<std::size_t>((newest - age + kLength) & kMask)] = 0.0;
  return out;
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(ForgottenLineReads, MatchReadsOfTheZeroedLine) {
  std::mt19937 random(20261213);
  std::uniform_real_distribution<double> sample(-1.0, 1.0);
  std::vector<double> line(kLength);
  int straddling = 0, silent = 0, whole = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    for (double& x : line) x = sample(random);
    const int write = static_cast<int>(random() % kLength);  // the place just written
    const int written = 1 + static_cast<int>(random() % (kLength - 1));
    // Whole and fractional distances, some landing exactly on places.
    const double cubicDistance =
        2.0 + (random() % 2 != 0 ? static_cast<double>(random() % (kLength - 5))
                                 : std::uniform_real_distribution<double>(0.0, kLength - 5.0)(random));
    const double linearDistance = 1.0 + std::uniform_real_distribution<double>(0.0, kLength - 2.0)(random);
    const std::vector<double> zeroed = Zeroed(line, write, written);

    const double cubic = modfx::ReadCubicFresh(line.data(), kLength, write, cubicDistance, write, written);
    const double cubicWant = modfx::ReadCubic(zeroed.data(), kLength, write, cubicDistance);
    ASSERT_TRUE(SameBits(cubic, cubicWant)) << "cubic read " << cubicDistance << " behind " << write << ", "
                                            << written << " written: " << cubic << " against " << cubicWant;
    const double linear = modfx::ReadLinearFresh(line.data(), kMask, write, linearDistance, write, written);
    const double linearWant = modfx::ReadLinear(zeroed.data(), kMask, write, linearDistance);
    ASSERT_TRUE(SameBits(linear, linearWant))
        << "linear read " << linearDistance << " behind " << write << ", " << written
        << " written: " << linear << " against " << linearWant;

    // Which kind of read this was, so the cases above are known to be reached.
    const int youngest = static_cast<int>(std::ceil(cubicDistance)) - 2;  // age of the cubic's newest place
    if (youngest + 3 < written)
      ++whole;
    else if (youngest >= written)
      ++silent;
    else
      ++straddling;
  }
  EXPECT_GT(whole, 1000);
  EXPECT_GT(silent, 1000);
  EXPECT_GT(straddling, 1000);
}

}  // namespace
}  // namespace mv7::dsp
