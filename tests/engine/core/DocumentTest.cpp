// Scene and prefab documents, instantiation, pools and JSON records.
#include <fstream>

#include "TestRuntime.h"
#include "engine/core/GameObject.h"
#include "engine/core/Json.h"
#include "engine/core/Log.h"
#include "engine/core/Pool.h"
#include "engine/core/Prefab.h"
#include "engine/core/Random.h"

namespace {
using namespace engine;
using enginetest::RuntimeTest;

// Builds scenes from JSON documents, clones and pools objects, and reads and writes plain records
// as JSON, checking each result through live objects or text. Linked is the probe for the first
// half: its fields cover an object, a component, its own type, a list and a number, and Fields
// ties each to the key a document uses. DocumentTest adds a place for asset files, which must be
// written before the load that reads them. The record and random tests need no scene and stand
// apart from that fixture.
class Linked : public Behaviour {
 public:
  SR_COMPONENT_BODY();
  Ref<GameObject> other;
  Ref<Transform> target;
  Ref<Linked> peer;
  std::vector<Ref<GameObject>> many;
  Ref<GameObject> prefab;
  float speed = 1;
  // The key strings are the ones the documents below use, so renaming one breaks those documents.
  // A key that is absent, or whose value has the wrong type, leaves the member at its present
  // value.
  void Fields(FieldVisitor& v) override {
    v("other", other);
    v("target", target);
    v("peer", peer);
    v("many", many);
    v("prefab", prefab);
    v("speed", speed);
  }
};
SR_COMPONENT(Linked);

class DocumentTest : public RuntimeTest {
 protected:
  // Takes a path relative to the assets folder, extension included. Parent folders are made first
  // because ofstream does not create them, and the temporary stream closes at the end of its
  // statement, so the text is on disk before a test loads it.
  void WriteAsset(const std::string& rel, const std::string& text) {
    auto path = assets / rel;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
  }
  std::filesystem::path assets = dataDir / "assets";
};

// Two path forms are covered: "Canvas/Label" starts from the scene's roots, "./Fist" from the
// object holding the component. Hero comes before Canvas in the document, so its references can be
// resolved only once the later objects exist. For a component field the path still names an
// object, and the reference lands on the matching component there.
TEST_F(DocumentTest, ReferencesInADocumentResolveByPath) {
  Json doc = Json::parse(R"({"objects": [
    {"name": "Hero", "components": [{"type": "Linked", "other": "Canvas/Label", "target": "./Fist",
                                      "peer": "Canvas", "many": ["Hero", "Canvas/Label"], "speed": 2.5}],
     "children": [{"name": "Fist"}]},
    {"name": "Canvas", "position": [1, 2, 3], "components": [{"type": "Linked"}],
     "children": [{"name": "Label", "layer": "UI", "tag": "Respawn"}]}
  ]})");
  SceneManager::LoadSceneFromJson("Doc", doc);
  auto* hero = GameObject::Find("Hero")->GetComponent<Linked>();
  ASSERT_TRUE(hero);
  EXPECT_EQ(hero->other->name(), "Label");
  EXPECT_EQ(hero->other->layer(), LayerMask::NameToLayer("UI"));
  EXPECT_EQ(hero->target->gameObject()->name(), "Fist");
  EXPECT_EQ(hero->peer->gameObject()->name(), "Canvas");
  ASSERT_EQ(hero->many.size(), 2u);
  EXPECT_EQ(hero->many[1]->name(), "Label");
  EXPECT_FLOAT_EQ(hero->speed, 2.5f);
  // Label gives no position of its own, so its world position is that of its parent Canvas.
  EXPECT_EQ(GameObject::Find("Canvas/Label")->transform()->position(), Vector3(1, 2, 3));
}

// One document holds an unknown layer, an unknown component type, a string where a number belongs,
// a path to nothing and a bare 42 in place of an object. The load must carry on past each: A
// exists, and its Linked is added although the entry before it failed.
TEST_F(DocumentTest, MalformedDocumentsAreReportedNotFatal) {
  LogCapture log;
  Json doc = Json::parse(R"({"objects": [
    {"name": "A", "layer": "NoSuchLayer", "components": [{"type": "NoSuchType"}, {"type": "Linked", "speed": "fast",
      "other": "Missing/Path"}]},
    42
  ]})");
  SceneManager::LoadSceneFromJson("Bad", doc);
  auto* a = GameObject::Find("A");
  ASSERT_TRUE(a);
  // "fast" is no number, so speed keeps its initial 1.
  EXPECT_FLOAT_EQ(a->GetComponent<Linked>()->speed, 1.0f);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "NoSuchType"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "NoSuchLayer"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "speed"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Missing/Path"));
}

// A reference into the copied tree must point at the matching part of the copy, while one leading
// out of the tree keeps its target. The three reference fields cover a child, an outsider and the
// component itself.
TEST_F(DocumentTest, InstantiateCopiesDeeplyAndRemapsInternalReferences) {
  auto* root = GameObject::Create("Car");
  auto* wheel = GameObject::Create("Wheel");
  wheel->transform()->SetParent(root->transform());
  wheel->transform()->SetLocalPosition({1, 0, 0});
  auto* outside = GameObject::Create("Outside");
  auto* l = root->AddComponent<Linked>();
  l->target = wheel->transform();
  l->other = outside;
  l->peer = l;
  l->speed = 9;

  auto* copy = Instantiate(root, Vector3{0, 0, 10}, Quaternion::identity());
  auto* cl = copy->GetComponent<Linked>();
  ASSERT_TRUE(cl);
  EXPECT_NE(cl, l);
  EXPECT_EQ(cl->target->gameObject()->transform()->parent(), copy->transform());
  // The given position goes to the root of the copy; the wheel keeps its local (1, 0, 0), which
  // makes (1, 0, 10) in the world.
  EXPECT_EQ(cl->target->position(), Vector3(1, 0, 10));
  EXPECT_EQ(cl->other.get(), outside);  // outside the tree: kept
  EXPECT_EQ(cl->peer.get(), cl);
  EXPECT_FLOAT_EQ(cl->speed, 9);
  EXPECT_EQ(copy->name(), "Car(Clone)");
}

TEST_F(DocumentTest, PrefabsLoadFromAssetsAsDormantTemplates) {
  WriteAsset("Prefabs/Box.json", R"({"name": "Box", "tag": "Obstacle",
    "components": [{"type": "Linked", "target": "./Lid", "speed": 3}], "children": [{"name": "Lid"}]})");
  // The two uses of a prefab differ: as a field value it yields a reference to the dormant
  // template, as an entry among the objects it places an instance whose name and position replace
  // the prefab's own.
  WriteAsset("Scenes/Level.json", R"({"objects": [
    {"name": "Spawner", "components": [{"type": "Linked", "prefab": {"prefab": "Prefabs/Box"}}]},
    {"prefab": "Prefabs/Box", "name": "Placed", "position": [0, 0, 5]}]})");
  // This runtime is made after the files are written and is told where the assets are, so "Level"
  // can be found as Scenes/Level.json.
  Runtime rt({.dataDir = dataDir, .assetsDir = assets});
  ASSERT_TRUE(SceneManager::LoadSceneNow("Level"));
  auto* spawner = GameObject::Find("Spawner")->GetComponent<Linked>();
  ASSERT_TRUE(spawner->prefab);
  EXPECT_FALSE(spawner->prefab->activeInHierarchy());
  // The two are on Spawner and Placed; a live template would make three.
  EXPECT_TRUE(FindObjectsOfType<Linked>().size() == 2);  // the template is not live

  auto* placed = GameObject::Find("Placed");
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->transform()->position(), Vector3(0, 0, 5));
  auto* pl = placed->GetComponent<Linked>();
  EXPECT_EQ(pl->target->gameObject()->transform()->parent(), placed->transform());
  EXPECT_FLOAT_EQ(pl->speed, 3);
  EXPECT_EQ(LoadPrefab("Prefabs/Box"), spawner->prefab.get());  // cached
  // A path that climbs out of the assets folder gives null.
  EXPECT_EQ(LoadPrefab("../outside"), nullptr);
}

// Component entries on a prefab instance change components the prefab already has instead of
// adding new ones. Without a "path" the entry applies to the instance's root, with one to the
// object it names. An entry that matches nothing is logged and the scene still loads.
TEST_F(DocumentTest, APrefabInstanceOverridesFieldsAndReferencesTheIncludingDocument) {
  WriteAsset("Prefabs/Panel.json", R"({"name": "Panel", "components": [{"type": "Linked", "speed": 3,
    "target": "./Button"}], "children": [{"name": "Button", "components": [{"type": "Linked", "speed": 4}]}]})");
  WriteAsset("Scenes/Menu.json", R"({"objects": [
    {"name": "World"},
    {"prefab": "Prefabs/Panel", "name": "Menu", "components": [
      {"type": "Linked", "other": "World", "peer": "Menu/Button"},
      {"type": "Linked", "path": "./Button", "speed": 7},
      {"type": "Linked", "path": "./Missing"},
      {"type": "Health"}]}]})");
  Runtime rt({.dataDir = dataDir, .assetsDir = assets});
  LogCapture log;
  ASSERT_TRUE(SceneManager::LoadSceneNow("Menu"));
  auto* menu = GameObject::Find("Menu")->GetComponent<Linked>();
  // World belongs to the including document, not to the prefab, so references in an override can
  // reach outside the instance.
  EXPECT_EQ(menu->other.get(), GameObject::Find("World"));
  // The path "Menu/Button" uses the instance's new name, not the prefab's "Panel".
  EXPECT_EQ(menu->peer->gameObject()->name(), "Button");
  EXPECT_FLOAT_EQ(menu->speed, 3) << "fields the override does not name keep the prefab's value";
  EXPECT_EQ(menu->target->gameObject(), menu->peer->gameObject()) << "internal references point into the copy";
  EXPECT_FLOAT_EQ(menu->peer->speed, 7);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no object './Missing' in the prefab instance Menu"));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "no component 'Health' on Menu to override"));
}

// The pool is filled during the load itself: the counts are read without stepping a frame. Of the
// three idle instances two are then spawned, which leaves one.
TEST_F(DocumentTest, APoolPreloadsEveryInstanceItIsAskedFor) {
  Json doc = Json::parse(R"({"objects": [
    {"name": "Piece", "active": false},
    {"name": "Pool", "components": [{"type": "SpawnPool", "poolName": "Track",
      "prefabs": [{"name": "A", "prefab": "Piece", "preload": 3}]}]}]})");
  SceneManager::LoadSceneFromJson("Pools", doc);
  auto* pool = PoolManager::Pool("Track");
  ASSERT_TRUE(pool);
  EXPECT_EQ(pool->CountDespawned(), 3);
  EXPECT_EQ(pool->CountSpawned(), 0);
  Transform* a = pool->Spawn("A");
  Transform* b = pool->Spawn("A");
  EXPECT_NE(a, b);
  EXPECT_EQ(pool->CountDespawned(), 1);
}

TEST_F(DocumentTest, PoolsReuseDespawnedInstancesBeforeMakingNewOnes) {
  auto* templ = GameObject::Create("Piece");
  // The template is inactive, yet what the pool hands out must be active, as checked below.
  templ->SetActive(false);
  auto* pool = PoolManager::Create("Track");
  EXPECT_EQ(PoolManager::Pool("Track"), pool);
  Transform* a = pool->Spawn(templ);
  Transform* b = pool->Spawn(templ);
  ASSERT_TRUE(a && b && a != b);
  EXPECT_TRUE(a->gameObject()->activeInHierarchy());
  pool->Despawn(a);
  EXPECT_FALSE(a->gameObject()->activeSelf());
  // The idle instance comes back before a new one is made, so the pointer is the same and the
  // total stays at two.
  EXPECT_EQ(pool->Spawn(templ), a);
  EXPECT_EQ(pool->CountSpawned(), 2);
  EXPECT_EQ(pool->CountDespawned(), 0);

  // At 60 frames a second the delay of 0.5 s is 30 frames: after 20 the instance is still out,
  // after 40 it is back.
  pool->Despawn(b, 0.5f);
  runtime.Run(20);
  EXPECT_TRUE(pool->IsSpawned(b));
  runtime.Run(20);
  EXPECT_FALSE(pool->IsSpawned(b));

  // Naming a template the pool already knows keeps its idle instances, so spawning by name returns
  // b.
  pool->AddPrefab(templ, "A");
  EXPECT_EQ(pool->Spawn("A"), b);
  LogCapture log;
  EXPECT_EQ(pool->Spawn("Nope"), nullptr);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "Nope"));
}

struct Inner {
  bool isUnlocked = false;
  void Fields(FieldVisitor& v) { v("isUnlocked", isUnlocked); }
};
struct Record {
  float MusicVolume = 1;
  bool RemoveAds = false;
  int Level = 1;
  std::vector<Inner> PlayersData;
  std::string hash;
  // The order of these calls is the order of the keys in the written text, which the next test
  // compares character by character. The method is not virtual: a record needs no base class, just
  // a Fields of this form.
  void Fields(FieldVisitor& v) {
    v("MusicVolume", MusicVolume);
    v("RemoveAds", RemoveAds);
    v("Level", Level);
    v("PlayersData", PlayersData);
    v("hash", hash);
  }
};

TEST(JsonRecordTest, KeysInDeclarationOrderWithAFourSpaceIndent) {
  Record r;
  // 0.1f must be written as 0.1, not with the extra digits it gains when widened to double.
  r.MusicVolume = 0.1f;
  r.PlayersData = {{true}};
  EXPECT_EQ(JsonUtility::ToJson(r, true),
            "{\n    \"MusicVolume\": 0.1,\n    \"RemoveAds\": false,\n    \"Level\": 1,\n    \"PlayersData\": [\n"
            "        {\n            \"isUnlocked\": true\n        }\n    ],\n    \"hash\": \"\"\n}");
  EXPECT_EQ(JsonUtility::ToJson(r), R"({"MusicVolume":0.1,"RemoveAds":false,"Level":1,"PlayersData":[{"isUnlocked":true}],"hash":""})");
}

// Overwriting changes just the keys the text holds and ignores unknown ones. A value of the wrong
// type is an error for that field but not for the call; text that is broken, or whose root is not
// an object, makes the call return false.
TEST(JsonRecordTest, OverwriteLeavesMissingKeysAndRejectsNonObjects) {
  Record r;
  r.Level = 7;
  r.hash = "keep";
  ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"MusicVolume": 0.5, "Unknown": 3})", r));
  EXPECT_FLOAT_EQ(r.MusicVolume, 0.5f);
  EXPECT_EQ(r.Level, 7);
  EXPECT_EQ(r.hash, "keep");
  std::vector<std::string> errors;
  ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"Level": "x", "RemoveAds": 1, "PlayersData": [1]})", r, &errors));
  EXPECT_EQ(r.Level, 7);
  // One error for each mismatch: a string for an int, a number for a bool, a number for an element
  // of the list.
  EXPECT_EQ(errors.size(), 3u);
  for (const char* bad : {"", "[1]", "{\"Level\": ", "null", "\"text\""})
    EXPECT_FALSE(JsonUtility::FromJsonOverwrite(bad, r)) << bad;
}

TEST(JsonRecordTest, FloatsRoundTripInTheirShortestForm) {
  for (float f : {0.1f, 1.0f, 0.3333333f, 1e-7f, 123456.78f, -2.5f}) {
    Record r;
    r.MusicVolume = f;
    auto back = JsonUtility::FromJson<Record>(JsonUtility::ToJson(r));
    ASSERT_TRUE(back);
    // Exact equality is meant here: the shortest text must still read back as the same float.
    EXPECT_EQ(back->MusicVolume, f);
  }
  Record r;
  r.MusicVolume = 1.0f;
  // A whole float keeps its ".0", which sets it apart from an int such as Level.
  EXPECT_NE(JsonUtility::ToJson(r).find("\"MusicVolume\":1.0"), std::string::npos);
}

TEST(RandomTest, SeededSequencesRepeatAndRangesKeepTheirEnds) {
  SeededRandom a(42), b(42), c(43);
  std::vector<int> sa, sb, sc;
  for (int i = 0; i < 20; ++i) {
    sa.push_back(a.Next(0, 100));
    sb.push_back(b.Next(0, 100));
    sc.push_back(c.Next(0, 100));
  }
  EXPECT_EQ(sa, sb);
  EXPECT_NE(sa, sc);
  Runtime rt({.seed = 5});
  bool sawMin = false;
  for (int i = 0; i < 2000; ++i) {
    int v = Random::Range(0, 3);
    // The int range leaves out its upper end, so 0 to 3 gives 0, 1 or 2.
    ASSERT_TRUE(v >= 0 && v < 3);
    sawMin |= v == 0;
    float f = Random::Range(2.0f, 2.0f);
    ASSERT_EQ(f, 2.0f);
    ASSERT_LE(Random::insideUnitSphere().magnitude(), 1.0f);
  }
  EXPECT_TRUE(sawMin);
  // An empty int range returns its lower end.
  EXPECT_EQ(Random::Range(5, 5), 5);
}

}  // namespace
