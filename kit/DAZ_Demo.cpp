#include "kit/DAZ_Demo.h"

#include "engine/core/Log.h"
#include "kit/DAZ_StoreManager.h"
#include "runner/GameManager.h"

namespace VeltoInteractive::DaviRozIda {

SR_COMPONENT(DAZ_Demo);

DAZ_Demo::DAZ_Demo() {
  DeclareMethod("GameWin", [this] { GameWin(); });
  DeclareMethod("GameLoose", [this] { GameLoose(); });
  DeclareMethod("OpenStore", [this] { OpenStore(); });
}

void DAZ_Demo::UpdateScore(int Score) { GameManager::Instance().UpdateScore(Score); }

void DAZ_Demo::GameWin() { GameManager::Instance().GameWin(); }

void DAZ_Demo::GameLoose() { GameManager::Instance().GameLoose(); }

void DAZ_Demo::OpenStore() {
  if (auto* store = DAZ_StoreManager::Instance())
    store->OpenStore(false);
  else
    engine::Debug::LogWarning("StoreManager Instace not found !");
}

}  // namespace VeltoInteractive::DaviRozIda
