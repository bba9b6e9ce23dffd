/*
 * Produces the pseudo-random numbers behind the global functions and separate SeededRandom
 * objects. The global functions share one generator per runtime, seeded on first use, so each draw
 * shifts the results of those that follow. A separate SeededRandom has its own state and leaves
 * that sequence alone.
 */
#include "engine/core/Random.h"

#include <chrono>

#include "engine/core/Runtime.h"

namespace engine {
namespace {
// Advances x in place, so repeated calls give successive words.
std::uint64_t SplitMix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}
// k must be 1 to 63, as a shift by 64 is undefined.
std::uint64_t Rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

struct RandomState {
  bool seeded = false;
  std::uint64_t seed = 0;
  SeededRandom generator{0};
};

RandomState& State() {
  auto& s = RuntimeStatic<RandomState>();
  if (!s.seeded) {
    auto opt = Runtime::Current().Options().seed;
    s.seed = opt ? *opt : static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    s.generator = SeededRandom(s.seed);
    s.seeded = true;
  }
  return s;
}
}  // namespace

SeededRandom::SeededRandom(std::uint64_t seed) {
  // Spreads one seed over the four state words.
  std::uint64_t x = seed;
  for (auto& v : s) v = SplitMix(x);
}

std::uint64_t SeededRandom::NextU64() {
  std::uint64_t result = Rotl(s[1] * 5, 7) * 9;
  std::uint64_t t = s[1] << 17;
  s[2] ^= s[0];
  s[3] ^= s[1];
  s[1] ^= s[2];
  s[0] ^= s[3];
  s[2] ^= t;
  s[3] = Rotl(s[3], 45);
  return result;
}

int SeededRandom::Next(int maxExclusive) { return Next(0, maxExclusive); }

int SeededRandom::Next(int min, int maxExclusive) {
  if (maxExclusive <= min) return min;
  // Widened to 64 bits because max - min can overflow an int.
  std::uint64_t range = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
  // Rejection keeps every value equally likely.
  std::uint64_t limit = UINT64_MAX - UINT64_MAX % range;
  // For range 10 the limit ends in 610, so the six top values ending in 610 to 615 are drawn
  // again.
  std::uint64_t r;
  do r = NextU64();
  while (r >= limit);
  return static_cast<int>(min + static_cast<std::int64_t>(r % range));
}

// The top 53 bits fill a double exactly, so 1 is never reached.
double SeededRandom::NextDouble() { return static_cast<double>(NextU64() >> 11) * 0x1.0p-53; }

float SeededRandom::NextFloat01Inclusive() {
  // Dividing by 2^24 - 1 lets the highest draw give exactly 1.
  return static_cast<float>(static_cast<double>(NextU64() >> 40) / static_cast<double>((1ULL << 24) - 1));
}

namespace Random {
void InitState(std::uint64_t seed) {
  // State() does any first-use seeding before this seed replaces it.
  auto& s = State();
  s.seed = seed;
  s.generator = SeededRandom(seed);
}
std::uint64_t Seed() { return State().seed; }
int Range(int min, int maxExclusive) { return State().generator.Next(min, maxExclusive); }
float Range(float min, float max) { return min + (max - min) * State().generator.NextFloat01Inclusive(); }
float value() { return State().generator.NextFloat01Inclusive(); }
Vector3 insideUnitSphere() {
  for (;;) {
    // Points outside the sphere are redrawn, so the number of draws varies. Braces fix the order
    // x, y, z.
    Vector3 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (v.sqrMagnitude() <= 1.0f) return v;
  }
}
Vector2 insideUnitCircle() {
  for (;;) {
    Vector2 v{Range(-1.0f, 1.0f), Range(-1.0f, 1.0f)};
    if (v.x * v.x + v.y * v.y <= 1.0f) return v;
  }
}
}  // namespace Random

}  // namespace engine
