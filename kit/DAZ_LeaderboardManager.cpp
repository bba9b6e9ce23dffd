#include "kit/DAZ_LeaderboardManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Runtime.h"
#include "engine/services/Services.h"

namespace VeltoInteractive::DaviRozIda {
namespace {
struct LeaderboardInstance {
  engine::Ref<DAZ_LeaderboardManager> instance;
};
}  // namespace

SR_COMPONENT(DAZ_LeaderboardManager);

DAZ_LeaderboardManager* DAZ_LeaderboardManager::Instance() {
  return engine::RuntimeStatic<LeaderboardInstance>().instance.get();
}

void DAZ_LeaderboardManager::Awake() {
  auto& slot = engine::RuntimeStatic<LeaderboardInstance>().instance;
  if (slot && slot.get() != this) {
    engine::Destroy(gameObject());
    return;
  }
  slot = this;
  engine::DontDestroyOnLoad(gameObject());
}

void DAZ_LeaderboardManager::ExtractGID() {
  const auto collection = engine::services::Get<engine::services::NativeServices>().LeaderboardMetadataCollection();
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
