#pragma once
// The analytics service's own settings: a game key and a secret key per
// platform entry, shipped as a resource and filled in before the service
// starts.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace engine::services {

struct AnalyticsPlatformKeys {
  std::string platform;
  std::string gameKey;
  std::string secretKey;
  void Fields(FieldVisitor& v) {
    v("platform", platform);
    v("gameKey", gameKey);
    v("secretKey", secretKey);
  }
};

struct AnalyticsSettings {
  static constexpr const char* ResourcePath = "VeltoInteractive/Analytics/AnalyticsSettings";

  std::vector<AnalyticsPlatformKeys> platforms;  // the service's platform entries, in order

  // The settings resource, loaded once per runtime; nullptr when it is
  // missing or unreadable.
  static AnalyticsSettings* Instance();

  // Sets the keys of the entry at that index, adding entries up to it.
  void SetKeys(std::size_t index, std::string gameKey, std::string secretKey);

  void Fields(FieldVisitor& v) { v("platforms", platforms); }
};

}  // namespace engine::services
