#pragma once
// The social-network service's settings: application labels and identifiers,
// filled in at start-up before the service starts. One per runtime.
#include <string>
#include <vector>

namespace engine::services {

struct SocialSettings {
  std::vector<std::string> appLabels;
  std::vector<std::string> appIds;

  static SocialSettings& Instance();

  // The first application, the one the service starts with.
  void SetFirstApp(std::string label, std::string appId);
};

}  // namespace engine::services
