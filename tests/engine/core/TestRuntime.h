/*
 * Gives engine tests a base fixture and a behaviour that writes down its lifecycle calls. For each
 * test the fixture makes a new temporary folder, starts a runtime on it with a fixed seed and
 * creates a scene, so a test body can create objects at once. The folder is deleted when the test
 * object goes.
 */
#pragma once
// A fresh runtime per test, on a temporary data folder, with a fixed clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"

namespace enginetest {

class RuntimeTest : public ::testing::Test {
 protected:
  RuntimeTest() : dataDir(MakeTemp()), runtime({.dataDir = dataDir, .assetsDir = SR_TEST_ASSETS_DIR, .seed = 7}) {
    engine::SceneManager::CreateScene("Test");
  }
  ~RuntimeTest() override { std::filesystem::remove_all(dataDir); }

  static std::filesystem::path MakeTemp() {
    auto base = std::filesystem::temp_directory_path() / "sr-core-tests";
    std::filesystem::create_directories(base);
    // mkdtemp overwrites the six X's in place and returns the same buffer, so the pattern has to
    // be a writable string.
    std::string tmpl = (base / "XXXXXX").string();
    return mkdtemp(tmpl.data());
  }

  // Must stay declared above runtime: members are initialised in declaration order, and the
  // runtime's options read dataDir.
  std::filesystem::path dataDir;
  engine::Runtime runtime;
};

// Records its lifecycle calls into a shared journal as "name:Event".
class Recorder : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();
  // The static outlives a single test, so a test that compares the whole journal has to clear it
  // first.
  static std::vector<std::string>& Journal() {
    static std::vector<std::string> j;
    return j;
  }
  std::string label = "r";
  void Fields(engine::FieldVisitor& v) override { v("label", label); }
  void Awake() override { Journal().push_back(label + ":Awake"); }
  void OnEnable() override { Journal().push_back(label + ":OnEnable"); }
  void Start() override { Journal().push_back(label + ":Start"); }
  void Update() override { Journal().push_back(label + ":Update"); }
  void OnDisable() override { Journal().push_back(label + ":OnDisable"); }
  void OnDestroy() override { Journal().push_back(label + ":OnDestroy"); }
  void OnApplicationPause(bool paused) override { Journal().push_back(label + (paused ? ":Pause" : ":Resume")); }
};

}  // namespace enginetest
