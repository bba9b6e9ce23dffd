#pragma once
// The brain of an enemy runner: senses the lanes ahead, steers its body away
// from what it sees (never off the track's edge lanes), knocks obstacles out
// of its way, and counts as overtaken once the hero is past it.
#include "engine/core/Behaviour.h"

class Explosion;
class HulkMovement;
class LevelManager;

class AI : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // How long a runner avoids before it knocks the blocker away, in seconds.
  static constexpr float kPatience = 1.0f;
  static constexpr float kKnockImpulse = 800.0f;

  engine::Vector3 frontSensorPosition;
  float frontSensorAngle = 0;
  float sensorLength = 0;
  bool avoiding = false;
  bool centerAvoiding = false;
  bool leftAvoiding = false;
  bool rightAvoiding = false;
  float hitDistance = 0;
  engine::Ref<HulkMovement> player;
  float avoidingTime = 0;
  bool isExploding = false;
  engine::Ref<Explosion> ep;
  engine::Ref<engine::Transform> hittingWith;
  engine::Ref<LevelManager> lm;
  bool play = false;
  engine::Vector3 dir{0, 1, 0.5f};

  void Play();
  // The sensor pass, the steering it decides and the passing check.
  void Sensors();
  void Exploade();
  float getLineNumber() const;

  void OnEnable() override;
  void FixedUpdate() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  void CheckOvertaken();
};
