/*
 * Lays scene obstacles out over three lanes and tracks which are in use. The restart event runs
 * Initialize, which hides the pool and lets SetObstacle place all but the last three entries;
 * those stay idle as spares. AppendObstacle swaps an obstacle for a random idle one.
 * SetObstacleOnGround serves both phases, and isInitialized decides how it finds z.
 */
#include "runner/ObstacleManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "runner/LevelManager.h"

using engine::Transform;

SR_COMPONENT(ObstacleManager);

namespace {
void MoveBetween(std::vector<engine::Ref<Transform>>& from, std::vector<engine::Ref<Transform>>& to, Transform* t) {
  std::erase_if(from, [&](const engine::Ref<Transform>& r) { return r.get() == t; });
  to.push_back(t);
}
}  // namespace

void ObstacleManager::Fields(engine::FieldVisitor& v) {
  v("ObstaclePool", ObstaclePool);
  v("isInitialized", isInitialized);
  v("lastIndex", lastIndex);
  v("forwardZ", forwardZ);
}

void ObstacleManager::OnEnable() {
  lm = engine::FindObjectOfType<LevelManager>();
  if (!lm) return;
  lm->onReset.Add(this, &ObstacleManager::Reset);
  lm->onResetartGame.Add(this, &ObstacleManager::Initialize);
}

void ObstacleManager::OnDisable() {
  if (!lm) return;
  lm->onReset.Remove(this, &ObstacleManager::Reset);
  lm->onResetartGame.Remove(this, &ObstacleManager::Initialize);
}

void ObstacleManager::Initialize() {
  // Must be off before SetObstacle runs, so that each obstacle is placed relative to the previous
  // one and not ahead of this object.
  isInitialized = false;
  lastIndex = 0;
  lastObstacle = nullptr;
  IdleObstacle = ObstaclePool;
  for (auto& o : ObstaclePool)
    if (o) o->gameObject()->SetActive(false);
  initialObstacleposition.clear();
  SetObstacle();
  engine::Debug::Log("ObstacleManager Initialized");
}

void ObstacleManager::SetObstacle() {
  // Adding 3 to the index avoids the wrap-around of an unsigned size minus 3: a pool of 2 places
  // nothing, a pool of 10 its first 7.
  for (std::size_t i = 0; i + 3 < ObstaclePool.size(); ++i) {
    Transform* o = ObstaclePool[i].get();
    if (!o) continue;
    o->gameObject()->SetActive(true);
    MoveBetween(IdleObstacle, ActiveObstacle, o);
    SetObstacleOnGround(o);
    initialObstacleposition.push_back(o->position());
  }
  isInitialized = true;
}

void ObstacleManager::SetObstacleOnGround(Transform* obstacle) {
  static constexpr float kLaneX[3] = {0.0f, 1.0f, -1.0f};
  // The lanes cycle through 0, 1 and -1. Where local and world positions agree, the first four
  // obstacles get x and z of (0, 0), (1, 1), (-1, 2) and (0, 3).
  float x = kLaneX[lastIndex % 3];
  ++lastIndex;
  float z = 0;
  if (isInitialized) {
    z = transform()->position().z + forwardZ + 1.0f;
  } else if (lastObstacle) {
    z = lastObstacle->position().z + 1.0f;
    // Ends as the z of the last obstacle laid out, which later serves as a distance ahead of this
    // object: with 6 and the object at z 10, a replacement goes to 17.
    forwardZ = z;
  }
  obstacle->SetLocalPosition({x, 2, z});
  lastObstacle = obstacle;
}

void ObstacleManager::AppendObstacle(Transform* obstacle) {
  // Without a spare the obstacle stays active and where it is.
  if (IdleObstacle.empty()) return;
  obstacle->gameObject()->SetActive(false);
  // Drawn before the obstacle joins the idle list, so that an active one is not picked as its own
  // replacement.
  Transform* picked =
      IdleObstacle[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(IdleObstacle.size())))].get();
  if (picked) picked->gameObject()->SetActive(true);
  MoveBetween(ActiveObstacle, IdleObstacle, obstacle);
  MoveBetween(IdleObstacle, ActiveObstacle, picked);
  if (picked) SetObstacleOnGround(picked);
}

void ObstacleManager::Reset() {
  if (ObstaclePool.empty() || !ObstaclePool[0]) return;
  isInitialized = false;
  for (auto& o : ObstaclePool)
    if (o) o->gameObject()->SetActive(false);
  ActiveObstacle.clear();
  IdleObstacle.clear();
  for (std::size_t i = 0; i < initialObstacleposition.size() && i < ObstaclePool.size(); ++i) {
    ObstaclePool[i]->SetPosition(initialObstacleposition[i]);
    ObstaclePool[i]->gameObject()->SetActive(true);
  }
}
