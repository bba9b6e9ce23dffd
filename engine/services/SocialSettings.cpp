/*
 * Holds one settings record per runtime and fills its first application entry.
 */
#include "engine/services/SocialSettings.h"

#include "engine/core/Runtime.h"

namespace engine::services {

SocialSettings& SocialSettings::Instance() { return RuntimeStatic<SocialSettings>(); }

void SocialSettings::SetFirstApp(std::string label, std::string appId) {
  // Only an empty list grows, so later entries survive a repeated call.
  if (appLabels.empty()) appLabels.emplace_back();
  if (appIds.empty()) appIds.emplace_back();
  appLabels[0] = std::move(label);
  appIds[0] = std::move(appId);
}

}  // namespace engine::services
