/*
 * Copies the global identifiers of the configured leaderboards from the native services into a
 * list that is also exposed as a field. Awake claims the persistent slot that Instance() reads.
 */
#include "kit/DAZ_LeaderboardManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/PersistentInstance.h"
#include "engine/core/Runtime.h"
#include "engine/services/Services.h"

namespace VeltoInteractive::DaviRozIda {

SR_COMPONENT(DAZ_LeaderboardManager);

DAZ_LeaderboardManager* DAZ_LeaderboardManager::Instance() {
  return engine::PersistentInstance<DAZ_LeaderboardManager>::Get();
}

void DAZ_LeaderboardManager::Awake() {
  engine::PersistentInstance<DAZ_LeaderboardManager>::Claim(this);
}

void DAZ_LeaderboardManager::ExtractGID() {
  const auto collection = engine::services::Get<engine::services::NativeServices>().LeaderboardMetadataCollection();
  // Emptied first so that a repeated call replaces the list, including any identifiers loaded
  // through Fields, instead of appending duplicates.
  m_leaderboardGIDList.clear();
  for (const auto& metadata : collection) m_leaderboardGIDList.push_back(metadata.GlobalID);
}

void DAZ_LeaderboardManager::Fields(engine::FieldVisitor& v) {
  v("TimeScope", TimeScope);
  v("MaxResults", MaxResults);
  v("m_leaderboardGIDList", m_leaderboardGIDList);
  v("m_curLeaderboardGID", m_curLeaderboardGID);
}

}  // namespace VeltoInteractive::DaviRozIda
