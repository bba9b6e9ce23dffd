// Scenes, scene documents, prefabs and instantiation.
#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_map>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Prefab.h"
#include "engine/core/RuntimeImpl.h"

namespace engine {
namespace {

// An empty result can mean a file that could not be opened, which callers treat like a document
// that did not parse.
std::optional<Json> ReadDocument(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::stringstream ss;
  ss << in.rdbuf();
  return ParseJson(ss.str());
}

// The text under `key` of an entry; `fallback` when the key is missing, the
// entry is no object or the value is no text.
std::string TextOr(const Json& entry, const char* key, std::string fallback) {
  if (!entry.is_object()) return fallback;
  auto it = entry.find(key);
  return it != entry.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Compares whole path parts, so "Levels/a..b" passes while "Levels/../b" is refused. An empty path
// is refused too.
bool SafeRelative(std::string_view path) {
  std::filesystem::path p(path);
  if (p.empty() || p.is_absolute()) return false;
  for (auto& part : p)
    if (part == "..") return false;
  return true;
}

// Builds object trees from documents. Pass 1 makes every object and
// component; pass 2 reads the fields, so references can name any object of
// the document; activation comes last.
class DocumentBuilder : public ReferenceContext {
 public:
  explicit DocumentBuilder(std::string source) : where(std::move(source)) {}

  // Makes one entry and, for plain entries, its children, depth first. The jobs keep pointers into
  // the node, so the document must stay alive and unchanged until Finish has run. A null result
  // drops only this entry; its siblings are still built.
  GameObject* Build(const Json& node, Transform* parent, Scene* scene, bool isRoot) {
    if (!node.is_object()) {
      Fail("an object entry is not a JSON object");
      return nullptr;
    }
    auto& rt = Internals();
    GameObject* go = nullptr;
    if (auto p = node.find("prefab"); p != node.end() && p->is_string()) {
      // The template may be built here and now by a builder of its own, so its paths and roots
      // stay apart from this document's.
      GameObject* templ = LoadPrefab(p->get<std::string>());
      if (!templ) {
        Fail("prefab not found: " + p->get<std::string>());
        return nullptr;
      }
      go = CopyTree(templ, scene);
    } else {
      go = rt.Adopt(std::make_unique<GameObject>(TextOr(node, "name", "GameObject")));
      ObjectAccess::SceneOf(*go) = scene;
      if (auto comps = node.find("components"); comps != node.end() && comps->is_array()) {
        for (const Json& cj : *comps) {
          std::string type = TextOr(cj, "type", "");
          auto factory = ComponentRegistry::Find(type);
          if (!factory) {
            // An unknown type costs only that component; the object and its other components are
            // still made.
            Fail("unknown component type '" + type + "' on " + go->name());
            continue;
          }
          Component* c = factory();
          ObjectAccess::SetOwner(*c, go);
          ObjectAccess::Components(*go).emplace_back(c);
          // Sets the bare flag: nothing is awake yet, and callbacks have to wait for activation.
          if (cj.contains("enabled") && cj["enabled"].is_boolean()) ObjectAccess::EnabledFlag(*c) = cj["enabled"].get<bool>();
          jobs.push_back({c, &cj});
        }
      }
      if (auto kids = node.find("children"); kids != node.end() && kids->is_array())
        for (const Json& child : *kids) Build(child, go->transform(), scene, false);
    }
    // Comes after the prefab copy, so a name, tag or pose given in the entry replaces the
    // template's.
    ApplyObjectSettings(go, node);
    if (node.contains("prefab"))
      if (auto comps = node.find("components"); comps != node.end() && comps->is_array())
        for (const Json& cj : *comps) Override(go, cj);
    Attach(go, parent, scene);
    // Only top entries are listed: FindPath starts its search from them, and Finish wakes the tree
    // through them.
    if (isRoot) roots.push_back(go);
    nodes.push_back({go, &node});
    return go;
  }

  // Copies a tree (a template or a live object) into the scene, not yet active.
  GameObject* CopyTree(const GameObject* source, Scene* scene) {
    // The whole tree is made before any field is written, so WriteReference already knows every
    // copied object, including those further down the tree.
    GameObject* copy = CopySkeleton(source, scene);
    for (auto& [src, dst] : componentPairs) {
      Json j = Json::object();
      FieldVisitor w(FieldVisitor::Mode::Write, j, this);
      // Fields serves reading and writing alike and so is not const; in Write mode it fills the
      // JSON from the source.
      const_cast<Component*>(src)->Fields(w);
      copyJobs.push_back({dst, std::move(j)});
    }
    // Cleared so that a second copy by this builder does not write these components again. copied
    // and copyIndex stay, because the waiting copy jobs still refer to their indices.
    componentPairs.clear();
    return copy;
  }

  // Reads every component's fields, then activates the roots.
  void Finish(bool activate) {
    // Template values go in first and the document's entries second, so an override wins over the
    // value copied from the prefab.
    for (auto& [c, j] : copyJobs) Read(c, j);
    for (auto& [c, j] : jobs) Read(c, *j);
    copyJobs.clear();
    jobs.clear();
    // Templates stay asleep, and InstantiateWith wakes its copy itself, so both pass false.
    if (!activate) return;
    // The roots are gathered and woken in one call, after every field has been read, so no
    // callback meets a half-loaded object.
    std::vector<GameObject*> waking;
    for (GameObject* root : roots) {
      Transform* p = root->transform()->parent();
      bool parentActive = p ? p->gameObject()->activeInHierarchy() : true;
      if (root->activeSelf() && parentActive && !root->IsDestroying()) waking.push_back(root);
    }
    Internals().ActivateRoots(waking);
  }

  const std::vector<GameObject*>& Roots() const { return roots; }

  // Understands four forms: a "$copy" index and a "$keep" handle as made by WriteReference, a
  // "prefab" path, and a plain string as an object path. Anything else, or an index out of range,
  // gives null.
  Object* ReadReference(const Json& j) override {
    if (j.is_object()) {
      if (auto c = j.find("$copy"); c != j.end() && c->is_number_unsigned()) {
        auto i = c->get<std::size_t>();
        return i < copied.size() ? copied[i] : nullptr;
      }
      if (auto k = j.find("$keep"); k != j.end() && k->is_array() && k->size() == 2 &&
                                     (*k)[0].is_number_unsigned() && (*k)[1].is_number_unsigned())
        return detail::Resolve({(*k)[0].get<std::uint32_t>(), (*k)[1].get<std::uint32_t>()});
      // Yields the shared template itself, not a new instance.
      if (auto p = j.find("prefab"); p != j.end() && p->is_string()) return LoadPrefab(p->get<std::string>());
      return nullptr;
    }
    if (!j.is_string()) return nullptr;
    return FindPath(j.get<std::string>());
  }

  // A target inside the copied tree is written as its index in copied, so the copy refers to its
  // own parts. One outside is written as its handle, so the copy goes on referring to the same
  // object as the source.
  Json WriteReference(const Object* target) override {
    auto it = copyIndex.find(target);
    if (it != copyIndex.end()) return Json{{"$copy", it->second}};
    return Json{{"$keep", {target->handle().index, target->handle().generation}}};
  }

 private:
  // Points into the document being built, which the caller keeps alive.
  struct Job {
    Component* component;
    const Json* json;
  };
  // Owns its JSON, which is made during the copy and belongs to no document.
  struct CopyJob {
    Component* component;
    Json json;
  };
  struct Node {
    GameObject* object;
    const Json* json;
  };

  void Fail(const std::string& what) { Debug::LogError(where + ": " + what); }

  // A component entry on a prefab instance changes the fields it names on the
  // copy's component of that type, on the instance itself or on the object at
  // its "path" ("./Child"); its references are read in the including document.
  void Override(GameObject* instance, const Json& cj) {
    const std::string type = TextOr(cj, "type", "");
    const std::string path = TextOr(cj, "path", ".");
    GameObject* target = instance;
    if (path != ".") {
      // "./Arm/Hand" looks up "Arm/Hand" below the instance. A path other than "." that lacks the
      // leading "./" finds nothing and is logged.
      Transform* t = path.rfind("./", 0) == 0 ? instance->transform()->Find(path.substr(2)) : nullptr;
      target = t ? t->gameObject() : nullptr;
    }
    if (!target) {
      Fail("no object '" + path + "' in the prefab instance " + instance->name());
      return;
    }
    // The first component of the type takes the entry; further ones of the same type cannot be
    // reached this way. The job is queued, not applied, since the copied values are yet to be
    // read.
    for (auto& c : target->Components())
      if (c->TypeName() == type) {
        jobs.push_back({c.get(), &cj});
        return;
      }
    Fail("no component '" + type + "' on " + target->name() + " to override");
  }

  void Read(Component* c, const Json& j) {
    // Gives "." and "./" paths in these fields their starting point.
    currentObject = c->gameObject();
    FieldVisitor r(FieldVisitor::Mode::Read, const_cast<Json&>(j), this);
    c->Fields(r);
    // Errors gathered by the visitor are logged with the component and its object, and loading
    // goes on.
    for (auto& e : r.Errors()) Fail(std::string(c->TypeName()) + " on " + c->gameObject()->name() + ": " + e);
  }

  // Each key is optional, and a missing one leaves the default or the template's value in place.
  void ApplyObjectSettings(GameObject* go, const Json& node) {
    if (auto n = node.find("name"); n != node.end() && n->is_string()) go->SetName(n->get<std::string>());
    if (auto t = node.find("tag"); t != node.end() && t->is_string()) go->SetTag(t->get<std::string>());
    if (auto l = node.find("layer"); l != node.end()) {
      if (l->is_string()) {
        int layer = LayerMask::NameToLayer(l->get<std::string>());
        if (layer < 0)
          Fail("unknown layer '" + l->get<std::string>() + "' on " + go->name());
        else
          go->SetLayer(layer);
      } else if (l->is_number_integer()) {
        // Numbers are forced into the 32 layers: 40 becomes 31 and -1 becomes 0. An unknown layer
        // name, by contrast, is logged and changes nothing.
        go->SetLayer(std::clamp(l->get<int>(), 0, 31));
      }
    }
    // Only the flag is written; whether the object wakes is decided when its root is activated.
    if (auto a = node.find("active"); a != node.end() && a->is_boolean()) ObjectAccess::ActiveSelf(*go) = a->get<bool>();
    if (auto s = node.find("static"); s != node.end() && s->is_boolean()) go->SetStatic(s->get<bool>());
    // Transform fields stand directly in the object's entry, not under "components", which is also
    // where DescribeObject writes them.
    FieldVisitor r(FieldVisitor::Mode::Read, const_cast<Json&>(node));
    go->transform()->Fields(r);
    for (auto& e : r.Errors()) Fail(go->name() + ": " + e);
  }

  // Sets both sides of the link, which must agree. An object is listed either under its parent or
  // among the scene's roots, not in both.
  static void Attach(GameObject* go, Transform* parent, Scene* scene) {
    if (parent) {
      ObjectAccess::Parent(*go->transform()) = parent;
      ObjectAccess::Children(*parent).push_back(go->transform());
    } else if (scene) {
      ObjectAccess::Roots(*scene).push_back(go);
    }
  }

  // Copies the object's own settings and pose directly but makes the components with default
  // fields, whose values follow through the copy jobs. Components and children already being
  // destroyed are left out.
  GameObject* CopySkeleton(const GameObject* src, Scene* scene) {
    auto& rt = Internals();
    GameObject* go = rt.Adopt(std::make_unique<GameObject>(src->name()));
    ObjectAccess::SceneOf(*go) = scene;
    go->SetTag(src->tag());
    go->SetLayer(src->layer());
    go->SetStatic(src->isStatic());
    ObjectAccess::ActiveSelf(*go) = src->activeSelf();
    Transform* st = src->transform();
    go->transform()->SetLocalPosition(st->localPosition());
    go->transform()->SetLocalRotation(st->localRotation());
    go->transform()->SetLocalScale(st->localScale());
    // The object and its transform are remembered separately, as a field may refer to either.
    Remember(src, go);
    Remember(st, go->transform());
    for (auto& c : src->Components()) {
      // The new object already has its transform, and the pose was copied above; making another
      // would leave it with two.
      if (c.get() == st || c->IsDestroying()) continue;
      auto factory = ComponentRegistry::Find(c->TypeName());
      if (!factory) {
        // typeid on a reference to a polymorphic object names its actual class, which tells the
        // reader of the log what to register.
        const Component& unregistered = *c;
        Fail(std::string("cannot copy a component that is not registered (") + typeid(unregistered).name() + ") on " +
             src->name());
        continue;
      }
      Component* copy = factory();
      ObjectAccess::SetOwner(*copy, go);
      ObjectAccess::EnabledFlag(*copy) = c->enabled();
      ObjectAccess::Components(*go).emplace_back(copy);
      Remember(c.get(), copy);
      componentPairs.push_back({c.get(), copy});
    }
    for (Transform* child : st->Children()) {
      if (child->gameObject()->IsDestroying()) continue;
      GameObject* cc = CopySkeleton(child->gameObject(), scene);
      Attach(cc, go->transform(), scene);
    }
    return go;
  }

  // The index is taken before the push: with two objects stored, the next gets 2. Copying the same
  // source again points copyIndex at the newer copy, while JSON written earlier keeps its old
  // index and still finds the older one.
  void Remember(const Object* src, Object* dst) {
    copyIndex[src] = copied.size();
    copied.push_back(dst);
  }

  // "Canvas/Panel/Label" looks for a root named "Canvas" and then for "Panel/Label" below it. If
  // that fails, later roots of the same name are tried. Only the roots built from this document
  // are searched, not the rest of the scene.
  Object* FindPath(const std::string& path) {
    if (path == "." || path.rfind("./", 0) == 0) {
      if (!currentObject) return nullptr;
      if (path == ".") return currentObject;
      Transform* t = currentObject->transform()->Find(path.substr(2));
      return t ? t->gameObject() : nullptr;
    }
    auto slash = path.find('/');
    std::string first = path.substr(0, slash);
    for (GameObject* root : roots) {
      if (root->name() != first) continue;
      if (slash == std::string::npos) return root;
      if (Transform* t = root->transform()->Find(std::string_view(path).substr(slash + 1))) return t->gameObject();
    }
    return nullptr;
  }

  std::string where;
  std::vector<GameObject*> roots;
  std::vector<Job> jobs;
  std::vector<CopyJob> copyJobs;
  std::vector<Node> nodes;
  std::vector<std::pair<const Component*, Component*>> componentPairs;
  std::unordered_map<const Object*, std::size_t> copyIndex;
  std::vector<Object*> copied;
  GameObject* currentObject = nullptr;
};

}  // namespace

// Stands outside the unnamed namespace because AsyncOperation names engine::SceneAccess as its
// friend; a struct of that name inside would be a different type.
struct SceneAccess {
  static void SetProgress(AsyncOperation& op, float p) { op.progress_ = p; }
  static void SetDone(AsyncOperation& op) {
    op.progress_ = 1;
    op.done = true;
  }
  static std::string& Name(AsyncOperation& op) { return op.sceneName; }
};

// ---------------------------------------------------------------- scenes

Scene* Runtime::Impl::NewScene(const std::string& name) {
  auto s = std::make_unique<Scene>();
  ObjectAccess::SceneName(*s) = name;
  // Handles count up from 1 and are not reused, so 0 in a SceneChange can stand for no scene.
  ObjectAccess::SceneHandle(*s) = nextSceneHandle++;
  ObjectAccess::SceneLoaded(*s) = true;
  Scene* raw = s.get();
  scenes.push_back(std::move(s));
  return raw;
}

void Runtime::Impl::UnloadScene(Scene* s) {
  // Walks a copy, so the loop holds even if destroying an object changes the scene's own list.
  std::vector<GameObject*> roots = s->GetRootGameObjects();
  for (GameObject* go : roots) RequestDestroy(go, 0);
  // The objects have to go now, while the scene they point to still exists.
  FlushDestroys();
  ObjectAccess::SceneLoaded(*s) = false;
  // These two are emptied but kept, since the runtime holds on to them between loads; they are
  // freed only at shutdown.
  if (s == persistentScene || s == templateScene) {
    if (!shuttingDown) return;
  }
  if (activeScene == s) activeScene = nullptr;
  // Frees the scene, so the caller's pointer is dangling from here on.
  std::erase_if(scenes, [&](const std::unique_ptr<Scene>& p) { return p.get() == s; });
}

void Runtime::Impl::SetActiveScene(Scene* s) {
  SceneChange change;
  if (activeScene) {
    change.oldName = activeScene->name();
    change.oldHandle = activeScene->handle();
  }
  activeScene = s;
  change.newName = s ? s->name() : "";
  change.newHandle = s ? s->handle() : 0;
  activeSceneChanged.Invoke(change);
}

Scene* Runtime::Impl::BuildScene(const std::string& name, const Json& document) {
  // Unload every scene but the persistent and template ones.
  std::vector<Scene*> old;
  // Collected first, because UnloadScene erases from the list being walked.
  for (auto& s : scenes)
    if (s.get() != persistentScene && s.get() != templateScene) old.push_back(s.get());
  SceneChange change;
  // The old name and handle are copied before the unloading below frees that scene.
  if (activeScene) {
    change.oldName = activeScene->name();
    change.oldHandle = activeScene->handle();
  }
  for (Scene* s : old) UnloadScene(s);
  Scene* scene = NewScene(name);
  activeScene = scene;
  DocumentBuilder builder("scene " + name);
  if (auto objs = document.find("objects"); objs != document.end() && objs->is_array())
    for (const Json& node : *objs) builder.Build(node, nullptr, scene, true);
  else if (!document.is_object() || !document.empty())
    Debug::LogError("scene " + name + ": the document has no \"objects\" array");
  change.newName = name;
  change.newHandle = scene->handle();
  // Listeners run when the objects exist but before their fields are read and before anything
  // wakes; new objects still hold their default values here.
  activeSceneChanged.Invoke(change);
  builder.Finish(true);
  return scene;
}

// Progress is counted in calls, not in work done: 0.3, 0.6, 0.9, and on the fourth call the load
// goes ahead if activation is allowed. While a name is pending, other finished operations wait for
// a later call, so at most one scene is loaded each time.
void Runtime::Impl::ProcessSceneLoad() {
  for (auto& op : asyncLoads) {
    if (op->isDone()) continue;
    if (op->progress() < 0.9f) {
      SceneAccess::SetProgress(*op, std::min(0.9f, op->progress() + 0.3f));
    } else if (op->allowSceneActivation && pendingLoad.empty()) {
      pendingLoad = SceneAccess::Name(*op);
      SceneAccess::SetDone(*op);
    }
  }
  // Finished operations leave the list before the load, as callbacks of the new scene may queue
  // further ones.
  std::erase_if(asyncLoads, [](auto& op) { return op->isDone(); });
  if (pendingLoad.empty()) return;
  // Taken out before loading, so a LoadScene call made while the new scene wakes stays pending for
  // the next call. The clear is needed because a moved-from string has no guaranteed content.
  std::string name = std::move(pendingLoad);
  pendingLoad.clear();
  SceneManager::LoadSceneNow(name);
}

namespace SceneManager {

namespace {
std::filesystem::path SceneFile(const std::string& name) {
  return Application::assetsPath() / "Scenes" / (name + ".json");
}
}  // namespace

// The path check comes first, so a refused name never reaches the disk. With the error code, a
// failed lookup gives false instead of throwing.
bool SceneExists(const std::string& name) {
  std::error_code ec;
  return SafeRelative(name) && std::filesystem::is_regular_file(SceneFile(name), ec);
}

void LoadScene(const std::string& name) {
  if (!SceneExists(name)) {
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been added to the build settings");
    return;
  }
  // Only the name is stored, so a second call before the load replaces the first.
  Internals().pendingLoad = name;
}

// Returns null for an unknown scene, so check the result before waiting on it. The operation is
// shared between the caller and the queue.
std::shared_ptr<AsyncOperation> LoadSceneAsync(const std::string& name) {
  auto op = std::make_shared<AsyncOperation>();
  if (!SceneExists(name)) {
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been added to the build settings");
    return nullptr;
  }
  SceneAccess::Name(*op) = name;
  Internals().asyncLoads.push_back(op);
  return op;
}

// An empty object is the one document BuildScene accepts without an "objects" array. The loaded
// scenes are unloaded here as well.
Scene* CreateScene(const std::string& name) { return Internals().BuildScene(name, Json::object()); }

Scene* LoadSceneNow(const std::string& name) {
  if (!SceneExists(name)) {
    Debug::LogError("Scene '" + name + "' couldn't be loaded because it has not been added to the build settings");
    return nullptr;
  }
  // Read and parsed before BuildScene unloads anything, so a broken file leaves the current scene
  // in place.
  auto doc = ReadDocument(SceneFile(name));
  if (!doc) {
    Debug::LogError("Scene '" + name + "' is not valid JSON");
    return nullptr;
  }
  return Internals().BuildScene(name, *doc);
}

Scene* LoadSceneFromJson(const std::string& name, const Json& document) {
  return Internals().BuildScene(name, document);
}

Scene* GetActiveScene() { return Internals().activeScene; }

int sceneCount() {
  auto& rt = Internals();
  int n = 0;
  for (auto& s : rt.scenes)
    if (s.get() != rt.persistentScene && s.get() != rt.templateScene) ++n;
  return n;
}

Event<const SceneChange&>& activeSceneChanged() { return Internals().activeSceneChanged; }

}  // namespace SceneManager

// ---------------------------------------------------------------- prefabs

namespace {
// The prefab documents being built, innermost last: one that holds itself,
// directly or through others, would be built without end.
struct PrefabsBeingBuilt {
  std::vector<std::string> paths;
};
}  // namespace

GameObject* LoadPrefab(std::string_view path) {
  auto& rt = Internals();
  // The cache holds handles, not pointers: a template that has been destroyed no longer resolves
  // and is built anew.
  if (auto it = rt.prefabCache.find(path); it != rt.prefabCache.end())
    if (auto* go = static_cast<GameObject*>(rt.Resolve(it->second))) return go;
  if (!SafeRelative(path)) return nullptr;
  auto& building = RuntimeStatic<PrefabsBeingBuilt>().paths;
  // If A holds B and B holds A, the list is A, B when A is asked for again, and that request fails
  // here instead of recursing without end.
  if (std::find(building.begin(), building.end(), path) != building.end()) {
    Debug::LogError("Prefab " + std::string(path) + " holds itself");
    return nullptr;
  }
  auto doc = ReadDocument(Application::assetsPath() / (std::string(path) + ".json"));
  if (!doc) return nullptr;
  DocumentBuilder builder("prefab " + std::string(path));
  building.emplace_back(path);
  // Built into the template scene, where objects never go live. Nested prefab entries are loaded
  // during this call, so the path is listed only around it.
  GameObject* go = builder.Build(*doc, nullptr, rt.templateScene, true);
  building.pop_back();
  if (!go) return nullptr;
  // Stored before the fields are read, so a field that refers to this same prefab gets the
  // template from the cache instead of loading it again.
  rt.prefabCache[std::string(path)] = go->handle();
  builder.Finish(false);
  return go;
}

namespace {
// position and rotation are given together or not at all: rotation is read whenever position is
// set. A null original gives null.
GameObject* InstantiateWith(const GameObject* original, Transform* parent, const Vector3* position,
                            const Quaternion* rotation) {
  if (!original) return nullptr;
  auto& rt = Internals();
  // A child belongs to its parent's scene; without a parent the copy goes to the active scene, and
  // one is created if there is none.
  Scene* scene = parent ? parent->gameObject()->scene() : rt.activeScene;
  if (!scene) scene = SceneManager::CreateScene("Untitled");
  DocumentBuilder builder("instantiate " + original->name());
  GameObject* copy = builder.CopyTree(original, scene);
  copy->SetName(original->name() + "(Clone)");
  // Linked only after the copy is complete, so an object can be instantiated under itself without
  // the copy being copied too.
  if (parent) {
    ObjectAccess::Parent(*copy->transform()) = parent;
    ObjectAccess::Children(*parent).push_back(copy->transform());
  } else {
    ObjectAccess::Roots(*scene).push_back(copy);
  }
  // Placed before it wakes, so its callbacks see the final pose.
  if (position) copy->transform()->SetPositionAndRotation(*position, *rotation);
  // CopyTree adds nothing to the builder's roots, so Finish has nothing to wake here; the copy is
  // activated below.
  builder.Finish(false);
  bool parentActive = parent ? parent->gameObject()->activeInHierarchy() : true;
  // A copy made under a template stays asleep like the rest of that scene.
  if (copy->activeSelf() && parentActive && !scene->IsTemplateScene()) rt.ActivateHierarchy(copy);
  return copy;
}
}  // namespace

GameObject* Instantiate(const GameObject* original, Transform* parent) {
  return InstantiateWith(original, parent, nullptr, nullptr);
}

GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation, Transform* parent) {
  return InstantiateWith(original, parent, &position, &rotation);
}

// Writes the layout that DocumentBuilder reads, working down through the children. A null object
// gives an empty JSON object.
Json DescribeObject(const GameObject* object) {
  Json j = Json::object();
  if (!object) return j;
  j["name"] = object->name();
  j["tag"] = object->tag();
  j["layer"] = LayerMask::LayerToName(object->layer());
  j["active"] = object->activeSelf();
  FieldVisitor t(FieldVisitor::Mode::Write, j);
  object->transform()->Fields(t);
  Json comps = Json::array();
  for (auto& c : object->Components()) {
    // The transform's fields already stand in the object's own entry.
    if (c.get() == object->transform()) continue;
    Json cj = Json::object();
    cj["type"] = c->TypeName();
    cj["enabled"] = c->enabled();
    FieldVisitor w(FieldVisitor::Mode::Write, cj);
    c->Fields(w);
    comps.push_back(std::move(cj));
  }
  j["components"] = std::move(comps);
  Json kids = Json::array();
  for (Transform* child : object->transform()->Children()) kids.push_back(DescribeObject(child->gameObject()));
  if (!kids.empty()) j["children"] = std::move(kids);
  return j;
}

}  // namespace engine
