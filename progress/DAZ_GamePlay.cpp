/*
 * Registers the gameplay panel's controller as a component; its four calls do nothing here.
 */
#include "progress/DAZ_GamePlay.h"

namespace VeltoInteractive::DaviRozIda {

SR_COMPONENT(DAZ_GamePlay);

void DAZ_GamePlay::UpdateScore() {}

void DAZ_GamePlay::GameWin() {}

void DAZ_GamePlay::GameLoose() {}

void DAZ_GamePlay::OverrideRewardsValue(int) {}

}  // namespace VeltoInteractive::DaviRozIda
