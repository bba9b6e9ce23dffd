#pragma once
// Streams the track from an object pool: lays an initial run of pieces one by
// one, appends a piece for each piece length the camera travels and returns
// the oldest piece once more than maxActiveTrack are out. One track type,
// picked at random, serves the whole level.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Camera.h"
#include "engine/render/Mesh.h"

class LevelManager;

class TrackManager1 : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  struct TrackInfo {
    engine::Ref<engine::MeshRenderer> meshRender;  // measures the piece length
    engine::Ref<engine::Transform> trackPrefab;    // the template of each piece
    void Fields(engine::FieldVisitor& v) {
      v("meshRender", meshRender);
      v("trackPrefab", trackPrefab);
    }
  };

  engine::Ref<engine::Camera> cam;
  float lastZ = 0;  // where the next piece goes
  engine::Ref<engine::MeshFilter> mesh;
  float distanceCovered = 0;
  float distanceTraveled = 0;
  std::string poolName;
  std::vector<TrackInfo> trackInfo;
  std::int32_t spawnAmount = 4;
  float spawnInterval = 0;
  std::int32_t maxActiveTrack = 0;
  std::int32_t currentTrack = 0;

  void Initialize();
  void OnReset();
  engine::Routine Spawner();
  engine::Routine AppendTrack();
  void DespawnSingle(engine::Transform* tr);
  void MakeStatic();
  void DisableStatic();

  void OnEnable() override;
  void OnDisable() override;
  void Start() override;
  void Update() override;
  void Fields(engine::FieldVisitor& v) override;

 private:
  // A piece of the level's track type from the pool, or nullptr without a pool.
  engine::Transform* SpawnPiece();

  float length = 0;
  bool isInitialized = false;
  std::vector<engine::Ref<engine::Transform>> activeTracks;  // oldest first
  engine::Ref<LevelManager> lm;
};
