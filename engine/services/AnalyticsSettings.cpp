/*
 * Loads the settings resource on first request and hands out one shared, mutable copy per runtime,
 * whose keys can then be overwritten by index.
 */
#include "engine/services/AnalyticsSettings.h"

#include <memory>

#include "engine/core/Resources.h"
#include "engine/core/Runtime.h"

namespace engine::services {
namespace {
struct LoadedAnalyticsSettings {
  bool loaded = false;
  std::unique_ptr<AnalyticsSettings> settings;
};
}  // namespace

AnalyticsSettings* AnalyticsSettings::Instance() {
  auto& cache = RuntimeStatic<LoadedAnalyticsSettings>();
  if (!cache.loaded) {
    // Marked before the load, so a failed one is remembered and later calls return nullptr without
    // retrying.
    cache.loaded = true;
    auto settings = std::make_unique<AnalyticsSettings>();
    if (Resources::LoadRecord(ResourcePath, *settings)) cache.settings = std::move(settings);
  }
  return cache.settings.get();
}

void AnalyticsSettings::SetKeys(std::size_t index, std::string gameKey, std::string secretKey) {
  if (platforms.size() <= index) platforms.resize(index + 1);
  platforms[index].gameKey = std::move(gameKey);
  platforms[index].secretKey = std::move(secretKey);
}

}  // namespace engine::services
