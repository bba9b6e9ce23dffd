// Track streaming: the fixed set moved piece by piece, and the pooled run.
#include <gtest/gtest.h>

#include <set>

#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "runner/TrackManager.h"
#include "runner/TrackManager1.h"
#include "tests/runner/RunnerFixture.h"

namespace runnertest {
namespace {

using engine::Transform;

// Tests two ways of keeping track under a travelling camera. TrackManager moves a fixed set of
// pieces: the one left behind becomes idle and an idle one is laid at lastZ, the end of the track.
// TrackManager1 draws pieces from a pool on a timer and sends the oldest back when too many are
// out. Both are driven here by moving the camera and running frames, and MakePiece gives each
// piece a mesh whose size along z is its length.
engine::GameObject* MakePiece(const std::string& name, float length, engine::Transform* parent = nullptr) {
  auto* go = engine::GameObject::Create(name);
  if (parent) go->transform()->SetParent(parent);
  go->AddComponent<engine::MeshFilter>()->mesh.size = {1.4f, 0.2f, length};
  go->AddComponent<engine::MeshRenderer>();
  return go;
}

// Five pieces, each 10 long, of which four are laid and one is kept in reserve. The manager's
// holder stays inactive until pieces, camera and mesh are assigned.
class FixedTrackTest : public RunnerTest {
 protected:
  FixedTrackTest() {
    lm = MakeLevel();
    cam = MakeCamera({0, 1.5f, 0});
    auto* holder = Inactive("Track");
    auto* root = engine::GameObject::Create("Pieces");
    for (int i = 0; i < 5; ++i)
      pieces.push_back(MakePiece("Piece" + std::to_string(i), 10, root->transform())->transform());
    tm = holder->AddComponent<TrackManager>();
    for (auto* p : pieces) tm->tracks.push_back(p);
    tm->cam = cam;
    tm->mesh = pieces[0]->gameObject()->GetComponent<engine::MeshFilter>();
    holder->SetActive(true);
    // The message comes with the first frame and not with the activation above, so capturing from
    // here is early enough.
    engine::LogCapture log;
    Frames(1);
    EXPECT_TRUE(log.Contains("TrackManager Initialized"));
  }
  float Z(int i) const { return pieces[static_cast<std::size_t>(i)]->localPosition().z; }
  bool Active(int i) const { return pieces[static_cast<std::size_t>(i)]->gameObject()->activeSelf(); }
  void CameraAt(float z) { cam->transform()->SetPosition({0, 1.5f, z}); }

  LevelManager* lm;
  engine::Camera* cam;
  std::vector<Transform*> pieces;
  TrackManager* tm;
};

TEST_F(FixedTrackTest, LaysAllButTheLastPieceAndMovesTheOldestToTheFront) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(Z(i), 10.0f * static_cast<float>(i));
    EXPECT_TRUE(Active(i));
  }
  EXPECT_FALSE(Active(4));
  // Four pieces of 10 begin at 0, 10, 20 and 30, so the next one belongs at 40.
  EXPECT_FLOAT_EQ(tm->lastZ, 40);

  CameraAt(10);
  Frames(1);
  EXPECT_TRUE(Active(0)) << "exactly one length travelled is not yet more than one";
  CameraAt(10.5f);
  Frames(1);
  EXPECT_FALSE(Active(0));
  EXPECT_TRUE(Active(4));
  // The reserve piece takes the old end of the track, and the end moves on by one length.
  EXPECT_FLOAT_EQ(Z(4), 40);
  EXPECT_FLOAT_EQ(tm->lastZ, 50);
  ASSERT_EQ(tm->activeTracks.size(), 4u);
  EXPECT_EQ(tm->activeTracks.back().get(), pieces[4]);
  EXPECT_EQ(tm->idleTracks.back().get(), pieces[0]);
}

TEST_F(FixedTrackTest, AJumpIsCaughtUpOnePiecePerFrame) {
  CameraAt(35);
  std::vector<float> lastZ;
  for (int i = 0; i < 4; ++i) {
    Frames(1);
    lastZ.push_back(tm->lastZ);
  }
  // At 35 the camera is more than one length past the starts at 0, 10 and 20, which takes three
  // frames. The piece at 30 is just 5 behind, so the fourth frame changes nothing.
  EXPECT_EQ(lastZ, (std::vector<float>{50, 60, 70, 70}));
  // Four pieces stay laid out end to end.
  std::set<float> laid;
  for (auto& t : tm->activeTracks) laid.insert(t->localPosition().z);
  EXPECT_EQ(laid, (std::set<float>{30, 40, 50, 60}));
}

TEST_F(FixedTrackTest, ResetRestoresTheFirstLayout) {
  CameraAt(25);
  // At 25 two pieces have been passed, and at one move per frame three frames cover both, so the
  // reset meets a changed layout.
  Frames(3);
  engine::LogCapture log;
  lm->Reset();
  EXPECT_TRUE(log.Contains("Track Manager Reset"));
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(Z(i), 10.0f * static_cast<float>(i));
    EXPECT_TRUE(Active(i));
  }
  EXPECT_FALSE(Active(4));
  // The list is empty after the reset although four pieces are switched on, so it cannot be used
  // here to find the laid ones.
  EXPECT_TRUE(tm->activeTracks.empty());
}

// Offers the manager two templates of different length, so that a mix of types or a wrong spacing
// would be noticed. Four pieces are spawned in the first run, 0.1 s apart, while three may stay.
class PooledTrackTest : public RunnerTest {
 protected:
  PooledTrackTest() {
    lm = MakeLevel();
    cam = MakeCamera({0, 1.5f, 0});
    pool = engine::PoolManager::Create("Tracks");
    for (float length : {10.0f, 20.0f}) {
      auto* t = MakePiece("Track" + std::to_string(static_cast<int>(length)), length);
      // The templates are only copied from, so they stay switched off.
      t->SetActive(false);
      templates.push_back(t);
    }
    auto* holder = Inactive("Track");
    tm = holder->AddComponent<TrackManager1>();
    tm->cam = cam;
    tm->poolName = "Tracks";
    for (auto* t : templates) tm->trackInfo.push_back({t->GetComponent<engine::MeshRenderer>(), t->transform()});
    tm->spawnAmount = 4;
    tm->maxActiveTrack = 3;
    tm->spawnInterval = 0.1f;
    holder->SetActive(true);
  }
  // Finds the pieces among the pool's children, which works as long as spawned pieces stay
  // parented to the pool. They come in child order, which need not be their order along the track.
  std::vector<Transform*> Spawned() const {
    std::vector<Transform*> out;
    for (Transform* t : pool->transform()->Children())
      if (pool->IsSpawned(t)) out.push_back(t);
    return out;
  }
  LevelManager* lm;
  engine::Camera* cam;
  engine::SpawnPool* pool;
  std::vector<engine::GameObject*> templates;
  TrackManager1* tm;
};

TEST_F(PooledTrackTest, TheFirstPieceGoesBackOnceOneTooManyHaveArrived) {
  Transform* first = nullptr;
  int frames = 0;
  // Goes frame by frame to catch the moment at which four are out; the limit of 120 frames keeps a
  // stalled manager from hanging the test.
  while (pool->CountSpawned() < 4 && frames++ < 120) {
    Frames(1);
    // Remembered when it appears, while it can still be told apart from later pieces.
    if (!first && !Spawned().empty()) first = Spawned().front();
    EXPECT_LE(pool->CountSpawned(), 4);
  }
  ASSERT_EQ(pool->CountSpawned(), 4);
  ASSERT_TRUE(first);
  EXPECT_TRUE(pool->IsSpawned(first));
  // The surplus piece goes back a frame after the fourth has arrived, not in the same one.
  Frames(1);
  EXPECT_EQ(pool->CountSpawned(), 3);
  EXPECT_FALSE(pool->IsSpawned(first));
  EXPECT_FALSE(first->gameObject()->activeSelf());
}

TEST_F(PooledTrackTest, OneTrackTypeEndToEndAndResetLeavesThePieces) {
  // Long enough for four spawns at 0.1 s and for the surplus piece to go back, which leaves three.
  Seconds(1);
  auto spawned = Spawned();
  ASSERT_EQ(spawned.size(), 3u);
  const std::string type = spawned.front()->gameObject()->name();
  // Either template may have been picked, so the expected spacing follows from the name of the
  // piece.
  const float length = type == "Track10" ? 10.0f : 20.0f;
  std::vector<float> zs;
  for (auto* t : spawned) {
    EXPECT_EQ(t->gameObject()->name(), type);
    zs.push_back(t->localPosition().z);
  }
  // Sorted along the track first, so that neighbours in the list are neighbours on the ground.
  std::sort(zs.begin(), zs.end());
  for (std::size_t i = 1; i < zs.size(); ++i) EXPECT_FLOAT_EQ(zs[i] - zs[i - 1], length);

  // The camera travels: pieces keep coming ahead, the number out stays bounded.
  for (int step = 1; step <= 20; ++step) {
    cam->transform()->SetPosition({0, 1.5f, static_cast<float>(step) * length * 0.5f});
    Frames(3);
    // Four and not three, because a new piece may already be out before the oldest has gone back.
    EXPECT_LE(pool->CountSpawned(), 4);
  }
  float ahead = 0;
  // A piece reaches one length beyond its own z, so this ends up as the far end of the track.
  for (auto* t : Spawned()) ahead = std::max(ahead, t->localPosition().z + length);
  EXPECT_GT(ahead, cam->transform()->position().z);

  std::vector<engine::Vector3> before;
  for (auto* t : Spawned()) before.push_back(t->localPosition());
  lm->Reset();
  Frames(1);
  std::vector<engine::Vector3> after;
  for (auto* t : Spawned()) after.push_back(t->localPosition());
  // Equal lists mean that no piece was moved, added or sent back, unlike the fixed set, which
  // returns to its first layout.
  EXPECT_EQ(before, after);
}

TEST_F(PooledTrackTest, PiecesAreFlaggedStaticOnceTheFirstRunEnds) {
  Seconds(1);
  for (auto* t : Spawned()) EXPECT_TRUE(t->gameObject()->isStatic());
  const float length = Spawned().front()->gameObject()->name() == "Track10" ? 10.0f : 20.0f;
  // Just over one length, as exactly one might not yet ask for a piece.
  cam->transform()->SetPosition({0, 1.5f, length + 0.5f});
  Frames(1);  // a new piece is requested: the pieces lose the flag until it is placed
  for (auto* t : Spawned()) EXPECT_FALSE(t->gameObject()->isStatic());
  Frames(1);
  for (auto* t : Spawned()) EXPECT_TRUE(t->gameObject()->isStatic());
}

}  // namespace
}  // namespace runnertest
