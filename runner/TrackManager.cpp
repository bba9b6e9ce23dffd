/*
 * Keeps a row of track pieces ahead of the camera by recycling them between an active and an idle
 * list. The level's restart event runs Initialize, which lays out the row; Update then measures
 * the camera's progress and calls AppendTrack for each further piece length. Both placing steps
 * share lastZ, the z of the next free slot. The reset event empties the lists, which halts Update
 * until the next Initialize.
 */
#include "runner/TrackManager.h"

#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/Random.h"
#include "runner/LevelManager.h"

using engine::Vector3;

SR_COMPONENT(TrackManager);

void TrackManager::Fields(engine::FieldVisitor& v) {
  v("tracks", tracks);
  v("cam", cam);
  v("lastZ", lastZ);
  v("mesh", mesh);
  v("distanceCovered", distanceCovered);
  v("distanceTraveled", distanceTraveled);
}

void TrackManager::OnEnable() {
  lm = engine::FindObjectOfType<LevelManager>();
  if (!lm) return;
  lm->onReset.Add(this, &TrackManager::OnReset);
  lm->onResetartGame.Add(this, &TrackManager::Initialize);
}

void TrackManager::OnDisable() {
  if (!lm) return;
  lm->onReset.Remove(this, &TrackManager::OnReset);
  lm->onResetartGame.Remove(this, &TrackManager::Initialize);
}

void TrackManager::Initialize() {
  idleTracks.clear();
  activeTracks.clear();
  initialTrackPosition.clear();
  lastZ = 0;
  // The mesh depth is unscaled, so it is multiplied by the first piece's z scale: 5 times 2 gives
  // 10. This one length spaces all the pieces.
  length = mesh && !tracks.empty() && tracks[0] ? mesh->mesh.bounds().size().z * tracks[0]->localScale().z : 0.0f;
  idleTracks = tracks;
  for (auto& t : tracks)
    if (t) t->gameObject()->SetActive(false);
  if (tracks.size() > 2) {
    // The last piece stays idle so that AppendTrack has one to pick. Four pieces of length 10 put
    // three at 0, 10 and 20, and leave lastZ at 30.
    for (std::size_t i = 0; i + 1 < tracks.size(); ++i) {
      engine::Transform* t = tracks[i].get();
      if (!t) continue;
      t->SetLocalPosition({0, 0, lastZ});
      lastZ = t->localPosition().z + length;
      t->gameObject()->SetActive(true);
      activeTracks.push_back(t);
      std::erase_if(idleTracks, [&](const engine::Ref<engine::Transform>& r) { return r.get() == t; });
    }
  }
  for (auto& t : activeTracks) initialTrackPosition.push_back(t->position());
  isInitialized = true;
  engine::Debug::Log("TrackManager Initialized");
}

void TrackManager::Update() {
  if (!cam) return;
  distanceCovered = cam->transform()->position().z - distanceTraveled;
  // AppendTrack takes the front of one list and indexes the other, so neither may be empty.
  if (tracks.size() < 3 || activeTracks.empty() || idleTracks.empty()) return;
  if (distanceCovered > length) {
    AppendTrack();
    // Adding the length keeps the overshoot: with length 10 and the camera at 10.4, the next
    // measure starts from 0.4.
    distanceTraveled += length;
  }
}

void TrackManager::AppendTrack() {
  engine::Transform* oldest = activeTracks.front().get();
  if (oldest) oldest->gameObject()->SetActive(false);
  auto pick = static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(idleTracks.size())));
  engine::Transform* next = idleTracks[pick].get();
  if (next) {
    next->SetLocalPosition({0, 0, lastZ});
    lastZ = next->localPosition().z + length;
    next->gameObject()->SetActive(true);
  }
  activeTracks.erase(activeTracks.begin());
  // The pick was made before this, so the piece just hidden cannot return at once. Adding it at
  // the end leaves the picked index valid for the erase below.
  idleTracks.push_back(oldest);
  idleTracks.erase(idleTracks.begin() + static_cast<std::ptrdiff_t>(pick));
  activeTracks.push_back(next);
}

void TrackManager::OnReset() {
  engine::Debug::Log("Track Manager Reset");
  for (auto& t : tracks) {
    if (!t) return;
    t->SetLocalPosition(Vector3::zero());
    t->gameObject()->SetActive(false);
  }
  for (std::size_t i = 0; i < initialTrackPosition.size() && i < tracks.size(); ++i) {
    tracks[i]->SetLocalPosition(initialTrackPosition[i]);
    tracks[i]->gameObject()->SetActive(true);
  }
  idleTracks.clear();
  activeTracks.clear();
  initialTrackPosition.clear();
}
