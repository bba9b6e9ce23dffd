#pragma once
// The main scene's level for the benchmarks: loaded with the privacy consent
// already given (so no dialogue holds the game), its pools filled, then its
// gameplay panel opened as the menu's play button does, without its start
// counter; the caller releases the level
// (GameManager::Instance().StartCounterComplete()).
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Pool.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/storage/PlayerPrefs.h"
#include "kit/DAZ_GamePlay.h"
#include "mediation/EM_PrivacyConsent.h"

namespace benchlevel {

inline void LoadMainScene() {
  using VeltoInteractive::DaroRorazarad::EM_PrivacyConsent;
  engine::PlayerPrefs::SetInt(EM_PrivacyConsent::ConsentKey, EM_PrivacyConsent::ConsentAccepted);
  engine::SceneManager::LoadSceneNow("GamePlay");
}

// Every template's preload instances of the gameplay pools made at once (a
// pool waking makes only one of each: it hands the same instance back at
// every step).
inline void PreloadPools() {
  for (const char* name : {"Tracks", "Obstacles", "Effects", "Enemies"}) {
    engine::SpawnPool* pool = engine::PoolManager::Pool(name);
    std::vector<engine::Transform*> made;
    for (const auto& entry : pool->prefabs)
      for (int i = 0; i < entry.preload; ++i) made.push_back(pool->Spawn(entry.prefab.get()));
    for (engine::Transform* t : made) pool->Despawn(t);
  }
}

// Runs the frame in which the level sets itself up.
inline void OpenGamePlay(engine::Runtime& runtime) {
  for (engine::GameObject* root : engine::SceneManager::GetActiveScene()->GetRootGameObjects()) {
    auto* flow = root->GetComponent<VeltoInteractive::DaviRozIda::DAZ_GamePlay>();
    if (!flow) continue;
    flow->EnableStartCounter = false;
    root->SetActive(true);
  }
  runtime.Run(1);
}

}  // namespace benchlevel
