#pragma once
// Scenes: loaded from JSON documents under assets/Scenes, replaced by loads,
// with a persistent scene for objects kept across loads.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Json.h"

namespace engine {

class GameObject;

class Scene {
 public:
  const std::string& name() const { return name_; }
  int handle() const { return handle_; }
  bool isLoaded() const { return loaded; }
  bool IsTemplateScene() const { return templates; }
  bool IsPersistent() const { return persistent; }
  const std::vector<GameObject*>& GetRootGameObjects() const { return roots; }

 private:
  friend struct ObjectAccess;
  friend struct SceneAccess;
  std::string name_;
  int handle_ = 0;
  bool loaded = false;
  bool persistent = false;
  bool templates = false;  // holds prefab templates: never live
  std::vector<GameObject*> roots;
};

// A background scene load. Progress stops at 0.9 while activation is held.
class AsyncOperation {
 public:
  float progress() const { return progress_; }
  bool isDone() const { return done; }
  bool allowSceneActivation = true;

 private:
  friend struct SceneAccess;
  float progress_ = 0;
  bool done = false;
  std::string sceneName;
};

// (old scene name, new scene name); the old one is empty at the first load.
struct SceneChange {
  std::string oldName;
  int oldHandle = 0;
  std::string newName;
  int newHandle = 0;
};

namespace SceneManager {
// Loads at the end of the current frame: the loaded scenes (not the
// persistent one) are unloaded, then the new one is created, enabled and started.
void LoadScene(const std::string& name);
std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name);
// A new empty scene made the active one, at once (tests and tools).
Scene* CreateScene(const std::string& name);
// Loads the document at once, as the active scene (tests and tools).
Scene* LoadSceneNow(const std::string& name);
// Builds a scene from a document (the same format as the files), at once.
Scene* LoadSceneFromJson(const std::string& name, const Json& document);
Scene* GetActiveScene();
int sceneCount();
bool SceneExists(const std::string& name);
Event<const SceneChange&>& activeSceneChanged();
}  // namespace SceneManager

}  // namespace engine
