/*
 * Builds an endless track from pooled pieces of one randomly chosen type. Start chooses the type,
 * measures its length and runs Spawner for the first pieces; Update then starts AppendTrack as the
 * camera advances and gives old pieces back to the pool. The coroutines share lastZ and
 * activeTracks, and clear the pieces' static flag before adding to the row and set it again
 * afterwards.
 */
#include "runner/TrackManager1.h"

#include "engine/core/Pool.h"
#include "engine/core/Random.h"
#include "runner/LevelManager.h"

SR_COMPONENT(TrackManager1);

void TrackManager1::Fields(engine::FieldVisitor& v) {
  v("cam", cam);
  v("lastZ", lastZ);
  v("mesh", mesh);
  v("distanceCovered", distanceCovered);
  v("distanceTraveled", distanceTraveled);
  v("poolName", poolName);
  v("trackInfo", trackInfo);
  v("spawnAmount", spawnAmount);
  v("spawnInterval", spawnInterval);
  v("maxActiveTrack", maxActiveTrack);
  v("currentTrack", currentTrack);
}

void TrackManager1::OnEnable() {
  lm = engine::FindObjectOfType<LevelManager>();
  if (!lm) return;
  lm->onReset.Add(this, &TrackManager1::OnReset);
  lm->onResetartGame.Add(this, &TrackManager1::Initialize);
}

void TrackManager1::OnDisable() {
  if (!lm) return;
  lm->onReset.Remove(this, &TrackManager1::OnReset);
  lm->onResetartGame.Remove(this, &TrackManager1::Initialize);
}

void TrackManager1::Initialize() { isInitialized = true; }

// Pooled pieces stay where they are until the scene is unloaded.
void TrackManager1::OnReset() {}

void TrackManager1::Start() {
  currentTrack = engine::Random::Range(0, static_cast<int>(trackInfo.size()));
  if (trackInfo.empty()) return;
  const TrackInfo& info = trackInfo[static_cast<std::size_t>(currentTrack)];
  // Leaving early keeps length at 0, which also stops Update, so SpawnPiece is not reached without
  // a chosen entry.
  if (!info.meshRender || !info.trackPrefab) return;
  length = info.meshRender->bounds().size().z;
  StartCoroutine(Spawner());
}

engine::Routine TrackManager1::Spawner() {
  int count = spawnAmount;
  while (count > 0) {
    DisableStatic();
    co_await engine::NextFrame();
    engine::Transform* piece = SpawnPiece();
    if (piece) {
      // No suspension lies between reading lastZ and advancing it, so an AppendTrack running in
      // between cannot take the same slot. With length 10, four pieces from 0 land at 0, 10, 20
      // and 30.
      piece->SetLocalPosition({0, 0, lastZ});
      lastZ = piece->localPosition().z + length;
    }
    // Counts attempts, not pieces, so the loop also ends when the pool yields nothing.
    --count;
    if (piece) {
      piece->gameObject()->SetActive(true);
      activeTracks.push_back(piece);
    }
    co_await engine::WaitForSeconds(spawnInterval);
  }
  MakeStatic();
  co_await engine::NextFrame();
}

engine::Routine TrackManager1::AppendTrack() {
  DisableStatic();
  co_await engine::NextFrame();
  engine::Transform* piece = SpawnPiece();
  if (piece) {
    piece->gameObject()->SetActive(true);
    piece->SetLocalPosition({0, 0, lastZ});
    lastZ = piece->localPosition().z + length;
    activeTracks.push_back(piece);
  }
  MakeStatic();
}

void TrackManager1::Update() {
  if (!cam || length <= 0) return;
  distanceCovered = cam->transform()->position().z - distanceTraveled;
  if (distanceCovered > length) {
    StartCoroutine(AppendTrack());
    // Advanced at once, although the piece arrives a frame later; otherwise the next Update would
    // start a second append for the same stretch.
    distanceTraveled += length;
  }
  if (static_cast<std::int32_t>(activeTracks.size()) > maxActiveTrack) {
    // At most one piece goes back per frame, so a larger surplus shrinks over several frames. The
    // piece is despawned before its entry is erased because the pointer is read from that entry.
    DespawnSingle(activeTracks.front().get());
    activeTracks.erase(activeTracks.begin());
  }
}

engine::Transform* TrackManager1::SpawnPiece() {
  engine::SpawnPool* pool = engine::PoolManager::Pool(poolName);
  engine::Transform* prefab = trackInfo[static_cast<std::size_t>(currentTrack)].trackPrefab.get();
  return pool && prefab ? pool->Spawn(prefab->gameObject()) : nullptr;
}

void TrackManager1::DespawnSingle(engine::Transform* tr) {
  if (engine::SpawnPool* pool = engine::PoolManager::Pool(poolName)) pool->Despawn(tr);
}

void TrackManager1::MakeStatic() {
  for (auto& t : activeTracks)
    if (t) t->gameObject()->SetStatic(true);
}

void TrackManager1::DisableStatic() {
  for (auto& t : activeTracks)
    if (t) t->gameObject()->SetStatic(false);
}
