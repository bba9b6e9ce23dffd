#pragma once
// The kit's leaderboard hook: it collects the global identifiers of the
// leaderboards configured in the game-services settings. This game reports
// no scores, so its other operations do nothing. One persistent instance.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/services/NativeServices.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_LeaderboardManager : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // The live manager, or nullptr.
  static DAZ_LeaderboardManager* Instance();

  engine::services::LeaderboardTimeScope TimeScope = engine::services::LeaderboardTimeScope::Today;
  std::int32_t MaxResults = 20;
  std::vector<std::string> m_leaderboardGIDList;
  std::string m_curLeaderboardGID;
  std::shared_ptr<engine::services::Leaderboard> m_curLeaderboard;

  // Fills m_leaderboardGIDList with the configured leaderboards' global
  // identifiers, in their order.
  void ExtractGID();
  void StartLeaderboard() {}
  void AuthenticateUser() {}
  void ReportScoreWithGlobalID(std::int64_t) {}
  void OpenLeaderboard() {}
  void UpdateLeaderboardScore(std::int64_t) {}
  std::shared_ptr<engine::services::Leaderboard> CreateLeaderboardWithGlobalID(const std::string&) { return nullptr; }

  void Awake() override;
  void Fields(engine::FieldVisitor& v) override;
};

}  // namespace VeltoInteractive::DaviRozIda
