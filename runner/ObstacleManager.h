#pragma once
// The older placer of a fixed set of scene obstacles on three lanes, laid out
// as a diagonal staircase and restored when the gameplay is left.
#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"

class LevelManager;

class ObstacleManager : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  std::vector<engine::Ref<engine::Transform>> ObstaclePool;
  std::vector<engine::Ref<engine::Transform>> ActiveObstacle;
  std::vector<engine::Ref<engine::Transform>> IdleObstacle;
  std::vector<engine::Vector3> initialObstacleposition;
  bool isInitialized = false;
  std::int32_t lastIndex = 0;
  engine::Ref<engine::Transform> lastObstacle;
  float forwardZ = 0;

  void Initialize();
  void SetObstacle();
  void SetObstacleOnGround(engine::Transform* obstacle);
  void AppendObstacle(engine::Transform* obstacle);
  void Reset();

  void OnEnable() override;
  void OnDisable() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<LevelManager> lm;
  engine::Vector3 newPosition;
  // Part of the class's layout, never read.
  [[maybe_unused]] float radius = 0;
  [[maybe_unused]] float counter = 0;
  [[maybe_unused]] float deltaZ = 0;
  engine::Vector3 previousOfset;
};
