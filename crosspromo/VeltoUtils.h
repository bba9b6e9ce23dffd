#pragma once
// The seeded shuffle of the rotation lists and the store-rating decoration
// of the ad views.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Random.h"

namespace VeltoInteractive::VeltoAds {

class VeltoUtils {
 public:
  // The same seed and list always give the same order.
  template <class T>
  static void Shuffle(std::vector<T>& list, std::int32_t seed) {
    engine::SeededRandom random(static_cast<std::uint64_t>(static_cast<std::int64_t>(seed)));
    const int count = static_cast<int>(list.size());
    for (int i = 0; i < count; ++i) Swap(list, i, random.Next(i, count));
  }

  template <class T>
  static void Swap(std::vector<T>& list, int i, int j) {
    std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
  }

  // A star fill from 0.85 to 0.95.
  static float GetAppRatingFill();
  // A review count such as "(45.6K)", from (1.0K) to (99.9K).
  static std::string GetAppRatingValue();
};

}  // namespace VeltoInteractive::VeltoAds
