#pragma once
// Spawns short-lived effects from the effects pool ("A" for a smashed
// obstacle, "B" for a runner taken down or overtaken).
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"

class Explosion : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // How long an effect stays before the pool takes it back, in seconds.
  static constexpr float kLifetime = 0.5f;

  std::string poolName;
  // Effects play only when at least one name is listed.
  std::vector<std::string> prefabName;

  void ExploadAt(engine::Vector3 position, const std::string& name);
  void Spawn(const std::string& name, engine::Vector3 position);

  void Fields(engine::FieldVisitor& v) override;
};
