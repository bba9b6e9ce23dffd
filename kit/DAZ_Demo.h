#pragma once
// A stand-in for a game in a scene without one: its buttons report a score,
// a win or a loss to the gameplay bridge and open the coin store.
#include "engine/core/Behaviour.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_Demo : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  // Documents wire buttons to "GameWin", "GameLoose" and "OpenStore".
  DAZ_Demo();

  void UpdateScore(int Score);
  void GameWin();
  void GameLoose();
  // Opens the live store without slowing the game.
  void OpenStore();
};

}  // namespace VeltoInteractive::DaviRozIda
