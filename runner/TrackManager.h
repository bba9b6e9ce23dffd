#pragma once
// Streams the track from a fixed set of scene pieces: whenever the camera has
// travelled one piece length, the oldest piece is moved to the front.
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"

class LevelManager;

class TrackManager : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  std::vector<engine::Ref<engine::Transform>> tracks;
  std::vector<engine::Ref<engine::Transform>> activeTracks;  // oldest first
  std::vector<engine::Ref<engine::Transform>> idleTracks;
  engine::Ref<engine::Camera> cam;
  float lastZ = 0;  // where the next piece goes
  engine::Ref<engine::MeshFilter> mesh;
  float distanceCovered = 0;
  float distanceTraveled = 0;
  std::vector<engine::Vector3> initialTrackPosition;

  // The level's restart: lays out all pieces but the last.
  void Initialize();
  // Leaving the gameplay: puts the pieces back where they were laid out.
  void OnReset();
  void AppendTrack();

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  float length = 0;
  bool isInitialized = false;
  engine::Ref<LevelManager> lm;
};
