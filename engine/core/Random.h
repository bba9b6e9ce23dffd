#pragma once
// Random numbers. Every draw goes through the runtime's generator, seeded
// from the command line (or the clock), so a seeded run repeats exactly.
#include <cstdint>

#include "engine/core/Math.h"

namespace engine {

// A generator whose sequence depends only on its seed (xoshiro256**).
class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed = 0);
  std::uint64_t NextU64();
  // [0, maxExclusive); 0 when maxExclusive <= 0.
  int Next(int maxExclusive);
  // [min, maxExclusive); min when maxExclusive <= min.
  int Next(int min, int maxExclusive);
  double NextDouble();  // [0, 1)
  float NextFloat01Inclusive();  // [0, 1]

 private:
  std::uint64_t s[4];
};

namespace Random {
void InitState(std::uint64_t seed);
std::uint64_t Seed();
int Range(int min, int maxExclusive);  // min when max <= min
float Range(float min, float max);     // both ends included
float value();                         // [0, 1]
Vector3 insideUnitSphere();
Vector2 insideUnitCircle();
}  // namespace Random

}  // namespace engine
