#pragma once
// The store's items at work in a level, each marked on the HUD while it
// lasts. A speed boost is used up as the run starts and widens the hero's
// speed range until the level ends. A shield owned at the start stands by
// for the whole run and takes the one hit this game deals its hero, the
// countdown running out: it is used up then and the run goes on with extra
// seconds.
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "runner/HulkMovement.h"

class LevelManager;

class ItemEffects : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  engine::Ref<engine::GameObject> speedBoostMark;
  engine::Ref<engine::GameObject> shieldMark;
  float speedFactor = 1.3f;
  float shieldSeconds = 15;
  // The scene's one when not set.
  engine::Ref<LevelManager> lm;

  bool speedBoostActive() const { return static_cast<bool>(boosted); }
  bool shieldActive() const { return shieldUp; }
  // The countdown has run out: the seconds the shield buys, which uses it up;
  // 0 without a shield.
  float TakeTheHit();

  void OnEnable() override;
  void OnDisable() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void StartRun();
  // Back to the hero's own speeds and no marks: the level is over or left.
  void EndRun();

  engine::Ref<HulkMovement> boosted;
  float ownMinSpeed = 0;
  float ownMaxSpeed = 0;
  bool shieldUp = false;
};
