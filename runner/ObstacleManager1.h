#pragma once
// Keeps a constant number of pooled obstacles in play on the five lanes:
// each one destroyed or recycled is replaced ahead of the hero. A placement
// avoids the lane of the previous free placement, sends an obstacle that
// would land on another one behind the farthest obstacle, groups obstacles
// into rows and sets each onto the ground below it.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/physics/Collider.h"

class LevelManager;

class ObstacleManager1 : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // World x of lanes 0 (left) to 4 (right).
  static constexpr std::array<float, 5> kLaneX{-0.55f, -0.28f, 0.0f, 0.28f, 0.55f};
  // How far ahead of the hero a replacement is placed, before forwardOffset.
  static constexpr float kAheadDistance = 40.0f;

  std::string poolName;
  std::vector<engine::Ref<engine::Transform>> prefabs;
  std::int32_t spawnAmount = 4;
  float spawnInterval = 0;
  float forwardOffset = 1;
  // The trigger under the level that catches what falls out of play; an
  // obstacle that ends up below it has left the level.
  engine::Ref<engine::Collider> catcher;

  // The recycling trigger behind the hero reached an obstacle.
  void AppendObstacle(engine::Transform* obstacle);
  // An obstacle was smashed or cleared.
  void DestroyObstacle(engine::Transform* transform, bool respawn);
  // The lane for a draw of 0 to 4 that must differ from the last free lane.
  static int NextLane(int draw, float lastX);
  // Whether a placement closes its row: a draw of 1, or a row already full.
  static bool ClosesRow(int draw, std::int32_t sameline);
  // The obstacles in play, in spawn order.
  const std::vector<engine::Ref<engine::Transform>>& ActiveMovables() const { return activeMovables; }

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void DespawnSingle(engine::Transform* tr, bool respawn);
  void SpawnSingle();
  void SetObstacleOnGround(engine::Transform* obstacle);
  engine::Vector3 GetFarthestPosition() const;
  // The height below which an obstacle has left the level (the catcher's bottom).
  float LevelBottom() const;
  engine::Vector3 getGroundContactPoint(engine::Vector3 origin) const;
  void SetObstacle();
  void Initialize();
  void Reset();
  engine::Routine Spawner();
  engine::Transform* SpawnFromPool();

  bool isInitialized = false;
  engine::Ref<LevelManager> lm;
  std::vector<engine::Ref<engine::Transform>> activeMovables;
  engine::Vector3 newPosition;
  // Part of the class's layout, never read.
  [[maybe_unused]] float radius = 0;
  [[maybe_unused]] float counter = 0;
  [[maybe_unused]] float deltaZ = 0;
  std::int32_t lastIndex = 0;
  engine::Ref<engine::Transform> lastObstacle;
  float forwardZ = 0;
  std::int32_t sameline = 0;
  float lastX = 0;
  engine::Vector3 previousOfset;
};
