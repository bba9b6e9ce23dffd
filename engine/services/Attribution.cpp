/*
 * Supplies the desktop attribution service, which counts and logs its connections.
 */
#include "engine/services/Attribution.h"

#include "engine/core/Log.h"
#include "engine/services/Services.h"

namespace engine::services {

template <>
std::unique_ptr<Attribution> MakeDesktop<Attribution>() {
  return std::make_unique<DesktopAttribution>();
}

void DesktopAttribution::Connect(const std::string& key) {
  // An empty key leaves the count as it was; each call with a key adds a session.
  if (key.empty()) {
    Debug::LogWarning("Attribution (desktop): no key, session not connected");
    return;
  }
  ++sessions_;
  Debug::Log("Attribution (desktop): session " + std::to_string(sessions_) + " connected");
}

}  // namespace engine::services
