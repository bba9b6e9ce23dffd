#pragma once
// Marker components: they only say what an object is.
#include <string>

#include "engine/core/Behaviour.h"

// An enemy runner, and the pool it came from.
class Enemy : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  std::string poolName;
  void Fields(engine::FieldVisitor& v) override { v("poolName", poolName); }
};

class Player : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
};

class FeedbackEffect : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
};

// An effect the pool takes back after a while.
class PEDestoryTimed : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
};
