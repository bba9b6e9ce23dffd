// Objects, components, transforms and their lifecycle.
#include <algorithm>

#include "engine/core/Log.h"
#include "engine/core/RuntimeImpl.h"

namespace engine {

namespace detail {
// Once the runtime is gone there is no table to ask, so a Ref that outlives it reads as empty.
Object* Resolve(ObjectHandle h) { return Runtime::Exists() ? Internals().Resolve(h) : nullptr; }

// A game object is its own owner. A null object fails both casts and gives nullptr.
GameObject* OwnerOf(Object* object) {
  if (auto* go = dynamic_cast<GameObject*>(object)) return go;
  if (auto* c = dynamic_cast<Component*>(object)) return c->gameObject();
  return nullptr;
}

// Searches in attach order, which puts the Transform made by the GameObject constructor first.
// Components already being destroyed are passed over.
Component* FirstComponentOf(GameObject* go, bool (*match)(Component*)) {
  if (!go) return nullptr;
  for (auto& c : go->Components())
    if (!c->IsDestroying() && match(c.get())) return c.get();
  return nullptr;
}

// Builds the path from the leaf up, putting each parent's name in front: Feedback under Canvas
// gives "Canvas/Feedback". A component gives the path of its object, and an object without an
// owner gives "".
std::string PathOf(const Object* object) {
  const GameObject* go = OwnerOf(const_cast<Object*>(object));
  if (!go) return "";
  std::string path = go->name();
  for (Transform* t = go->transform()->parent(); t; t = t->parent()) path = t->gameObject()->name() + "/" + path;
  return path;
}

// False means only that the visitor has no reference resolver. A reference that resolves to
// nothing still counts as read: it adds an error and leaves target null.
bool ReadReferenceTarget(FieldVisitor& f, const Json& j, Object*& target) {
  target = nullptr;
  if (j.is_null()) return true;
  if (!f.References()) return false;
  target = f.References()->ReadReference(j);
  if (!target) f.AddError("reference to nothing: ", j);
  return true;
}

// Without a resolver the reference is written as a plain hierarchy path.
Json WriteReference(FieldVisitor& f, const Object* target) {
  if (!target) return nullptr;
  if (f.References()) return f.References()->WriteReference(target);
  return PathOf(target);
}

namespace {
// The active part of a hierarchy, depth first; false once visit asked to stop.
bool WalkActive(GameObject* go, const std::function<bool(Component*)>& visit) {
  // An inactive or dying object cuts off its whole subtree but returns true, because false would
  // end the walk for its siblings too. The loops run over the live lists, so visit must not attach
  // components or reparent objects on the way.
  if (!go->activeInHierarchy() || go->IsDestroying()) return true;
  for (auto& c : go->Components())
    if (!c->IsDestroying() && !visit(c.get())) return false;
  for (Transform* child : go->transform()->Children())
    if (!WalkActive(child->gameObject(), visit)) return false;
  return true;
}
}  // namespace

void ForEachActiveComponent(const std::function<bool(Component*)>& visit) {
  auto& rt = Internals();
  for (auto& scene : rt.scenes) {
    // Templates are dormant originals for copying and must not turn up in searches of the running
    // scenes.
    if (scene.get() == rt.templateScene) continue;
    for (GameObject* root : scene->GetRootGameObjects())
      if (!WalkActive(root, visit)) return;
  }
}
}  // namespace detail

Object::Object() {
  // An object made without a runtime keeps generation 0, so a Ref to it is empty and the
  // destructor has nothing to unregister.
  if (Runtime::Exists()) handle_ = Internals().Register(this);
}

Object::~Object() {
  if (Runtime::Exists() && handle_) Internals().Unregister(this);
}

// ---------------------------------------------------------------- Component

Transform* Component::transform() const { return owner ? owner->transform() : nullptr; }

bool Component::isActiveAndEnabled() const { return enabled_ && owner && owner->activeInHierarchy(); }

// These three forward to the owner without a null check, so the component must already be
// attached.
const std::string& Component::name() const { return owner->name(); }
const std::string& Component::tag() const { return owner->tag(); }
bool Component::CompareTag(std::string_view t) const { return owner->CompareTag(t); }

// The flag is stored in every case, but the runtime is told only when the change takes effect now.
// On an inactive or dying object nothing else happens.
void Component::SetEnabled(bool value) {
  if (enabled_ == value) return;
  enabled_ = value;
  if (!owner || !owner->activeInHierarchy() || IsDestroying()) return;
  auto& rt = Internals();
  if (value)
    rt.EnableComponent(this);
  else
    rt.DisableComponent(this);
}

// ---------------------------------------------------------------- GameObject

GameObject::GameObject(std::string name) : name_(std::move(name)) {
  // Every object has its Transform from the start, as the first entry in components. The list owns
  // it and transform_ is a plain pointer to it; the owner is set by hand because AttachComponent
  // is not used here.
  auto t = std::make_unique<Transform>();
  ObjectAccess::SetOwner(*t, this);
  transform_ = t.get();
  components.push_back(std::move(t));
}

GameObject::~GameObject() = default;

// Picks the scene in the order given scene, active scene, new "Untitled" scene. The runtime owns
// the object through Adopt, and the caller gets a plain pointer.
GameObject* GameObject::Create(std::string name, Scene* scene) {
  auto& rt = Internals();
  GameObject* go = rt.Adopt(std::make_unique<GameObject>(std::move(name)));
  Scene* target = scene ? scene : rt.activeScene;
  // While the runtime shuts down, late objects wait in the persistent scene
  // and are freed with the rest, without waking.
  if (rt.shuttingDown) target = rt.persistentScene;
  if (!target) target = SceneManager::CreateScene("Untitled");
  // The scene and its root list are set before activation, so code that runs on waking already
  // finds the object in place. Objects in the template scene are never woken here.
  go->scene_ = target;
  ObjectAccess::Roots(*target).push_back(go);
  if (!target->IsTemplateScene() && !rt.shuttingDown) rt.ActivateHierarchy(go);
  return go;
}

Component* GameObject::AttachComponent(std::unique_ptr<Component> c) {
  // The raw pointer is taken before the move empties c. Owner and list entry come before waking,
  // so the component's Awake can use its object and siblings.
  Component* raw = c.get();
  ObjectAccess::SetOwner(*raw, this);
  components.push_back(std::move(c));
  if (activeInHierarchy_ && !IsDestroying()) Internals().AwakeAndEnable(raw);
  return raw;
}

// activeSelf_ is the object's own switch, while activeInHierarchy_ also depends on the parents.
// Turning on a child of an inactive parent only records the switch; nothing wakes until the parent
// does.
void GameObject::SetActive(bool value) {
  if (activeSelf_ == value) return;
  activeSelf_ = value;
  if (IsDestroying() || !scene_ || scene_->IsTemplateScene()) return;
  Transform* p = transform_->parent();
  bool parentActive = p ? p->gameObject()->activeInHierarchy() : true;
  auto& rt = Internals();
  if (value && parentActive && !activeInHierarchy_)
    rt.ActivateHierarchy(this);
  else if (!value && activeInHierarchy_)
    rt.DeactivateHierarchy(this);
}

// A name without a slash is searched depth first through all active objects. With one, as in
// "Canvas/Feedback", the first part must be a root and the rest is followed from there by
// Transform::Find.
GameObject* GameObject::Find(std::string_view name) {
  GameObject* found = nullptr;
  auto slash = name.find('/');
  std::string_view first = slash == std::string_view::npos ? name : name.substr(0, slash);
  auto& rt = Internals();
  for (auto& scene : rt.scenes) {
    if (scene.get() == rt.templateScene) continue;
    for (GameObject* root : scene->GetRootGameObjects()) {
      if (!root->activeInHierarchy() || root->IsDestroying()) continue;
      if (slash != std::string_view::npos) {
        if (root->name() != first) continue;
        Transform* t = root->transform()->Find(name.substr(slash + 1));
        // Transform::Find also returns inactive objects, so the result is checked here. On a miss
        // the loop goes on, as another root may have the same name.
        if (t && t->gameObject()->activeInHierarchy()) return t->gameObject();
        continue;
      }
      std::function<GameObject*(GameObject*)> walk = [&](GameObject* go) -> GameObject* {
        if (!go->activeInHierarchy() || go->IsDestroying()) return nullptr;
        if (go->name() == name) return go;
        for (Transform* c : go->transform()->Children())
          if (auto* r = walk(c->gameObject())) return r;
        return nullptr;
      };
      if ((found = walk(root))) return found;
    }
  }
  return nullptr;
}

// Testing only the Transform adds an object once however many components it has. Results are
// appended; out is not cleared.
void GameObject::FindGameObjectsWithTag(std::string_view tag, std::vector<GameObject*>& out) {
  detail::ForEachActiveComponent([&](Component* c) {
    if (dynamic_cast<Transform*>(c) && c->gameObject()->CompareTag(tag)) out.push_back(c->gameObject());
    return true;
  });
}

GameObject* GameObject::FindWithTag(std::string_view tag) {
  GameObject* found = nullptr;
  detail::ForEachActiveComponent([&](Component* c) {
    if (dynamic_cast<Transform*>(c) && c->gameObject()->CompareTag(tag)) {
      found = c->gameObject();
      // Returning false stops the walk in all scenes at the first match.
      return false;
    }
    return true;
  });
  return found;
}

void Destroy(Object* object, float delay) {
  if (!object || !Runtime::Exists()) return;
  Internals().RequestDestroy(object, delay);
}

void DestroyImmediate(Object* object) {
  if (!object) return;
  Internals().DestroyNow(object);
}

// Moves the whole hierarchy, even when called on a child, since only roots are listed in a scene.
// An object already in the persistent scene returns early and so is not listed twice.
void DontDestroyOnLoad(GameObject* object) {
  if (!object) return;
  auto& rt = Internals();
  GameObject* root = object->transform()->root()->gameObject();
  Scene* from = root->scene();
  if (from == rt.persistentScene) return;
  if (from) {
    auto& roots = ObjectAccess::Roots(*from);
    roots.erase(std::remove(roots.begin(), roots.end(), root), roots.end());
  }
  ObjectAccess::Roots(*rt.persistentScene).push_back(root);
  std::function<void(GameObject*)> move = [&](GameObject* go) {
    // Each object stores its own scene pointer, so all descendants must be updated with the root.
    ObjectAccess::SceneOf(*go) = rt.persistentScene;
    for (Transform* c : go->transform()->Children()) move(c->gameObject());
  };
  move(root);
}

// ---------------------------------------------------------------- Transform

Vector3 Transform::position() const {
  // Each ancestor applies scale, then rotation, then offset, from the inside out. A local x of 1
  // under an unrotated parent with scale 2 at x 5 gives 1 * 2 + 5 = 7.
  Vector3 p = localPos;
  for (const Transform* t = parent_; t; t = t->parent_) p = t->localRot * Vector3::Scale(t->localScl, p) + t->localPos;
  return p;
}

Quaternion Transform::rotation() const {
  Quaternion q = localRot;
  // The parent's rotation goes on the left, since it applies after the child's.
  for (const Transform* t = parent_; t; t = t->parent_) q = t->localRot * q;
  return q;
}

// A per-axis product of the scales; rotations between the levels are left out of account.
Vector3 Transform::lossyScale() const {
  Vector3 s = localScl;
  for (const Transform* t = parent_; t; t = t->parent_) s = Vector3::Scale(t->localScl, s);
  return s;
}

// The same chain as position(), but starting with this transform's own scale, rotation and offset.
Vector3 Transform::TransformPoint(Vector3 local) const {
  Vector3 p = local;
  for (const Transform* t = this; t; t = t->parent_) p = t->localRot * Vector3::Scale(t->localScl, p) + t->localPos;
  return p;
}

// Undoes the outermost ancestor first by recursion, then the offset, rotation and scale of this
// level. With scale 2 at x 5, world x 7 gives (7 - 5) / 2 = 1.
Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  Vector3 p = parent_ ? parent_->InverseTransformPoint(world) : world;
  p = Quaternion::Inverse(localRot) * (p - localPos);
  // An axis with zero scale has no inverse; it maps to 0 instead of infinity.
  auto inv = [](float s) { return s != 0 ? 1.0f / s : 0.0f; };
  return Vector3::Scale(p, {inv(localScl.x), inv(localScl.y), inv(localScl.z)});
}

void Transform::SetPosition(Vector3 p) { localPos = parent_ ? parent_->InverseTransformPoint(p) : p; }

void Transform::SetRotation(Quaternion q) {
  // Solves parent * local = q for local. Normalizing keeps rounding errors from building up.
  localRot = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q;
}

void Transform::SetPositionAndRotation(Vector3 p, Quaternion q) {
  SetPosition(p);
  SetRotation(q);
}

void Transform::Translate(Vector3 delta, bool worldSpace) {
  // A local delta is turned by the world rotation but not scaled, so its length stays in world
  // units.
  SetPosition(position() + (worldSpace ? delta : rotation() * delta));
}

// A world turn multiplies from the left of the world rotation, a local one from the right of the
// local rotation.
void Transform::Rotate(Vector3 eulerDeg, bool worldSpace) {
  Quaternion r = Quaternion::Euler(eulerDeg);
  if (worldSpace)
    SetRotation((r * rotation()).normalized());
  else
    localRot = (localRot * r).normalized();
}

void Transform::LookAt(Vector3 worldPoint, Vector3 upDir) {
  Vector3 d = worldPoint - position();
  // Keeps the rotation when the point is within about 1e-6 units, where there is no usable
  // direction.
  if (d.sqrMagnitude() > 1e-12f) SetRotation(Quaternion::LookRotation(d, upDir));
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

// Unlinks from the old parent or root list, links into the new one, then fixes scene, pose and
// activity in that order. With worldPositionStays false the local values are kept, so the world
// pose may change.
void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
  if (newParent == parent_) return;
  for (Transform* t = newParent; t; t = t->parent_)
    if (t == this) return;  // would make a cycle
  // The world pose is computed through parent_, so it must be read before the link changes.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  GameObject* go = gameObject();
  Scene* oldScene = go->scene();
  if (parent_) {
    auto& sib = parent_->children;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  } else if (oldScene) {
    auto& roots = ObjectAccess::Roots(*oldScene);
    roots.erase(std::remove(roots.begin(), roots.end(), go), roots.end());
  }
  parent_ = newParent;
  // A child takes its parent's scene; an object that becomes a root stays in its present one.
  Scene* newScene = newParent ? newParent->gameObject()->scene() : oldScene;
  if (newParent)
    newParent->children.push_back(this);
  else if (newScene)
    ObjectAccess::Roots(*newScene).push_back(go);
  if (newScene != oldScene) {
    std::function<void(GameObject*)> move = [&](GameObject* g) {
      ObjectAccess::SceneOf(*g) = newScene;
      for (Transform* c : g->transform()->Children()) move(c->gameObject());
    };
    move(go);
  }
  if (worldPositionStays) {
    SetPosition(wp);
    SetRotation(wr);
    Vector3 ps = newParent ? newParent->lossyScale() : Vector3::one();
    // World scale 6 under a parent scale of 2 becomes local 3. A zero parent axis keeps the world
    // value rather than dividing by zero.
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    localScl = {div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z)};
  }
  if (go->IsDestroying() || !newScene || newScene->IsTemplateScene()) return;
  // Activity is settled last, so that anything woken or put to sleep sees the new parent, scene
  // and pose.
  bool shouldBeActive = go->activeSelf() && (!newParent || newParent->gameObject()->activeInHierarchy());
  auto& rt = Internals();
  if (shouldBeActive && !go->activeInHierarchy())
    rt.ActivateHierarchy(go);
  else if (!shouldBeActive && go->activeInHierarchy())
    rt.DeactivateHierarchy(go);
}

// Follows direct children one name at a time, including inactive ones. The first match among equal
// names is taken without backtracking, and an empty path returns this transform.
Transform* Transform::Find(std::string_view path) const {
  const Transform* t = this;
  while (!path.empty() && t) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* c : t->children)
      if (c->gameObject()->name() == part && !c->gameObject()->IsDestroying()) {
        next = c;
        break;
      }
    t = next;
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(t);
}

// A transform counts as a child of itself.
bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  // Roots report 0 whatever their place in the scene's root list.
  if (!parent_) return 0;
  auto it = std::find(parent_->children.begin(), parent_->children.end(), this);
  return static_cast<int>(it - parent_->children.begin());
}

void Transform::Fields(FieldVisitor& v) {
  v("position", localPos);
  v("rotation", localRot);
  v("scale", localScl);
}

// ---------------------------------------------------------------- Registry

namespace {
std::map<std::string, ComponentRegistry::Factory, std::less<>>& Factories() {
  // Built on first use, so registrations made during static initialization find it ready. The
  // transparent std::less<> lets Find search by string_view without making a string.
  static std::map<std::string, ComponentRegistry::Factory, std::less<>> f;
  return f;
}
}  // namespace

// A second registration under the same name replaces the first.
void ComponentRegistry::Register(const char* name, Factory factory) { Factories()[name] = factory; }

ComponentRegistry::Factory ComponentRegistry::Find(std::string_view name) {
  auto it = Factories().find(name);
  return it == Factories().end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
  std::vector<std::string> out;
  for (auto& [n, f] : Factories()) out.push_back(n);
  return out;
}

}  // namespace engine
