#pragma once
// The in-game flow controller of the gameplay panel: start counter, pause,
// result dialogues and rewards. GameManager forwards the level's score and
// result to it.
#include "engine/core/Behaviour.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_GamePlay : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  void UpdateScore();
  void GameWin();
  void GameLoose();
  void OverrideRewardsValue(int rewardAmount);
};

}  // namespace VeltoInteractive::DaviRozIda
