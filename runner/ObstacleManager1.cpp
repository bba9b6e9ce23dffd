#include "runner/ObstacleManager1.h"

#include <algorithm>
#include <limits>

#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "runner/LevelManager.h"

using engine::Vector3;

SR_COMPONENT(ObstacleManager1);

void ObstacleManager1::Fields(engine::FieldVisitor& v) {
  v("poolName", poolName);
  v("prefabs", prefabs);
  v("spawnAmount", spawnAmount);
  v("spawnInterval", spawnInterval);
  v("forwardOffset", forwardOffset);
  v("catcher", catcher);
}

void ObstacleManager1::OnEnable() {
  lm = engine::FindObjectOfType<LevelManager>();
  if (!lm) return;
  lm->onReset.Add(this, &ObstacleManager1::Reset);
  lm->onResetartGame.Add(this, &ObstacleManager1::Initialize);
}

void ObstacleManager1::OnDisable() {
  if (lm) {
    lm->onReset.Remove(this, &ObstacleManager1::Reset);
    lm->onResetartGame.Remove(this, &ObstacleManager1::Initialize);
  }
  engine::Debug::Log("Obstacle Manager Disabled");
}

void ObstacleManager1::Start() {
  lastIndex = 0;
  isInitialized = false;
  StartCoroutine(Spawner());
}

// What falls past the catcher's reach meets no trigger again: it is sent
// back here, as the catcher would have done. Backwards, as a replacement
// joins at the end and the one it replaces leaves its place.
void ObstacleManager1::Update() {
  const float bottom = LevelBottom();
  for (std::size_t i = activeMovables.size(); i-- > 0;) {
    engine::Transform* t = activeMovables[i].get();
    if (t && t->position().y < bottom) DespawnSingle(t, true);
  }
}

float ObstacleManager1::LevelBottom() const {
  if (!catcher || !catcher->isActiveAndEnabled()) return -std::numeric_limits<float>::infinity();
  return catcher->bounds().min().y;
}

void ObstacleManager1::Initialize() {
  lastIndex = 0;
  isInitialized = true;
  lastObstacle = nullptr;
}

// Obstacles stay in play until the scene is unloaded.
void ObstacleManager1::Reset() {}

void ObstacleManager1::SetObstacle() { isInitialized = true; }

engine::Transform* ObstacleManager1::SpawnFromPool() {
  engine::SpawnPool* pool = engine::PoolManager::Pool(poolName);
  if (!pool || prefabs.empty()) return nullptr;
  engine::Transform* prefab =
      prefabs[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(prefabs.size())))].get();
  return prefab ? pool->Spawn(prefab->gameObject()) : nullptr;
}

engine::Routine ObstacleManager1::Spawner() {
  int count = spawnAmount;
  while (count > 0) {
    engine::Transform* obstacle = SpawnFromPool();
    if (obstacle) {
      obstacle->gameObject()->SetActive(true);
      SetObstacleOnGround(obstacle);
    }
    --count;
    if (obstacle) activeMovables.push_back(obstacle);
    co_await engine::WaitForSeconds(spawnInterval);
  }
  isInitialized = true;
  co_await engine::NextFrame();
}

void ObstacleManager1::SpawnSingle() {
  engine::Transform* obstacle = SpawnFromPool();
  if (!obstacle) return;
  SetObstacleOnGround(obstacle);
  activeMovables.push_back(obstacle);
}

int ObstacleManager1::NextLane(int draw, float lastX) {
  if (static_cast<float>(draw) != lastX) return draw;
  return draw >= 1 ? draw - 1 : draw + 1;
}

bool ObstacleManager1::ClosesRow(int draw, std::int32_t sameline) { return draw == 1 || sameline >= 4; }

void ObstacleManager1::SetObstacleOnGround(engine::Transform* obstacle) {
  int lane = NextLane(engine::Random::Range(0, 5), lastX);
  float x = kLaneX[static_cast<std::size_t>(lane)];
  float z = forwardZ + forwardOffset + 1.0f;
  if (isInitialized) {
    float heroZ = lm && lm->currentPlayer ? lm->currentPlayer->position().z : 0.0f;
    z = heroZ + kAheadDistance + forwardOffset;
  }

  engine::RaycastHit hit;
  bool taken =
      engine::Physics::Raycast({x, 1, z}, Vector3::down(), hit, 10.0f, engine::LayerMask::GetMask({"Obstacle"}));
  if (taken) {
    Vector3 p{x, 0, GetFarthestPosition().z};
    if (ClosesRow(engine::Random::Range(0, 2), sameline)) {
      p.z += forwardOffset;
      sameline = 0;
    } else {
      ++sameline;
    }
    obstacle->SetLocalPosition(getGroundContactPoint(p));
    lastObstacle = obstacle;
    return;
  }
  obstacle->SetLocalPosition(getGroundContactPoint({x, 1, z}));
  lastObstacle = obstacle;
  if (ClosesRow(engine::Random::Range(0, 2), sameline)) {
    forwardZ = lastObstacle->localPosition().z;
    sameline = 0;
  } else {
    ++sameline;
  }
  lastX = static_cast<float>(lane);
}

// Farthest along the track: a distance from the camera would favour one
// flung high or fallen deep, and the next one queued there finds no ground.
Vector3 ObstacleManager1::GetFarthestPosition() const {
  const float bottom = LevelBottom();
  Vector3 farthest;
  bool found = false;
  for (const auto& t : activeMovables) {
    if (!t || t->position().y < bottom) continue;
    if (!found || t->position().z > farthest.z) farthest = t->position();
    found = true;
  }
  return farthest;
}

Vector3 ObstacleManager1::getGroundContactPoint(Vector3 origin) const {
  engine::RaycastHit hit;
  if (engine::Physics::Raycast(origin, Vector3::down(), hit) && hit.collider->CompareTag("Ground")) return hit.point;
  return origin;
}

void ObstacleManager1::DestroyObstacle(engine::Transform* transform, bool respawn) {
  DespawnSingle(transform, respawn);
}

void ObstacleManager1::AppendObstacle(engine::Transform* obstacle) { DespawnSingle(obstacle, true); }

void ObstacleManager1::DespawnSingle(engine::Transform* tr, bool respawn) {
  // The contacts of a physics step are reported after it, so one may name an
  // obstacle that an earlier report already sent back: replacing it again
  // would add one more obstacle to the level each time.
  auto isTr = [&](const engine::Ref<engine::Transform>& t) { return t.get() == tr; };
  if (std::none_of(activeMovables.begin(), activeMovables.end(), isTr)) return;
  if (respawn) SpawnSingle();
  if (engine::SpawnPool* pool = engine::PoolManager::Pool(poolName)) pool->Despawn(tr);
  std::erase_if(activeMovables, isTr);
}
