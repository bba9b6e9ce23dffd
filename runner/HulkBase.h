#pragma once
// A small base for body components: remembers which animator booleans it has
// set so that it can clear them all.
#include <string>
#include <vector>

#include "engine/anim/Animator.h"
#include "engine/core/Behaviour.h"
#include "engine/physics/CharacterController.h"

class HulkBase : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  virtual void Reset();

  void Start() override;

 protected:
  void Initialize();
  void playBool(const std::string& key, bool value);
  void ResetAllBoolAnim();

  engine::Ref<engine::CharacterController> hulk;
  bool isPlayer = false;
  engine::Ref<engine::Animator> animator;
  std::vector<std::string> boolAnim;
  bool fakePause = false;
};
