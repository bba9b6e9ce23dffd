// The physics world's members: colliders, rigid bodies and wheels entering
// and leaving it, bound into Bullet's objects and rebuilt when they change.
#include <algorithm>
#include <memory>

#include "engine/physics/WorldImpl.h"

namespace engine {
namespace physics_detail {
namespace {
Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// Broadphase groups: static pieces never pair with each other.
constexpr int kStaticGroup = 1;
constexpr int kMovingGroup = 2;
// Colliders and wheels a new body state has room for.
constexpr std::size_t kBodyPartsKept = 4;

// A state for a member joining the world: a spare one made fresh, or a new one.
template <class State>
std::unique_ptr<State> TakeSpare(std::vector<std::unique_ptr<State>>& spares) {
  if (spares.empty()) return std::make_unique<State>();
  std::unique_ptr<State> s = std::move(spares.back());
  spares.pop_back();
  *s = State{};
  return s;
}

// A leaving member's state moves from the world's list to the spares.
template <class State>
void Retire(State* s, std::vector<std::unique_ptr<State>>& members, std::vector<std::unique_ptr<State>>& spares) {
  for (auto it = members.begin(); it != members.end(); ++it)
    if (it->get() == s) {
      // The state changes owner before its emptied slot is erased, so its address stays valid and
      // the remaining members keep their order.
      spares.push_back(std::move(*it));
      members.erase(it);
      return;
    }
}
}  // namespace

// Makes every collider and wheel at or below the object look for its body again. Colliders leave
// their present binding at once, wheels are merely marked, and Flush does the rebinding. Members
// without a state have not joined the world and are skipped.
void World::MarkCollidersUnder(GameObject* go) {
  foundColliders.clear();
  go->GetComponentsInChildren<Collider>(foundColliders, true);
  for (Collider* c : foundColliders)
    if (c->state_) {
      Unbind(*c->state_);
      c->state_->pending = true;
      pendingWork = true;
    }
  foundWheels.clear();
  go->GetComponentsInChildren<WheelCollider>(foundWheels, true);
  for (WheelCollider* w : foundWheels)
    if (w->state_) {
      w->state_->pending = true;
      pendingWork = true;
    }
}

// Joining twice is harmless because an existing state ends the call. The shape and Bullet object
// come later, in Flush. Other structures may hold raw pointers to the state, since it lives on the
// heap and stays put when the list grows.
void World::AddCollider(Collider* c) {
  if (c->state_) return;
  std::unique_ptr<ColliderState> s = TakeSpare(spareColliders);
  s->world = this;
  s->collider = c;
  s->controller = dynamic_cast<CharacterController*>(c);
  c->state_ = s.get();
  ++c->uses_;
  colliders.push_back(std::move(s));
  pendingWork = true;
}

// Unbind comes first because Bullet's object and the body's list both refer to the state. Only
// then is the link cleared and the state handed to the spares for reuse.
void World::RemoveCollider(Collider* c) {
  ColliderState* s = c->state_;
  if (!s) return;
  Unbind(*s);
  DropPairsOf(c);
  c->state_ = nullptr;
  Retire(s, colliders, spareColliders);
  // The exits it leaves are heard after the next physics step (or in this
  // one, when a contact callback took it away).
  if (Internals().shuttingDown) events.clear();
}

// Unbinds at once, since BuildShape will replace a shape that a standalone object still points to.
// Changing several properties in a row costs one rebuild, in the next Flush.
void World::ColliderChanged(Collider* c) {
  if (!c->state_) return;
  Unbind(*c->state_);
  c->state_->pending = true;
  pendingWork = true;
}

// The body must have a state; Rigidbody::Changed checks that before calling.
void World::BodyChanged(Rigidbody* rb) {
  rb->state_->dirty = true;
  pendingWork = true;
}

void World::AddBody(Rigidbody* rb) {
  if (rb->state_) return;
  std::unique_ptr<BodyState> b = TakeSpareBody();
  b->world = this;
  b->rb = rb;
  // There is no motion state, so poses are copied by hand. The empty shape stands in until
  // BuildCompound installs the real one. The body exists from here on and can take velocities
  // before RebuildBody puts it into the world.
  btRigidBody::btRigidBodyConstructionInfo info(rb->mass(), nullptr, &b->empty);
  b->body = std::make_unique<btRigidBody>(info);
  b->body->setUserIndex(kBodyObject);
  b->body->setUserPointer(b.get());
  Transform* t = rb->transform();
  b->lastPosition = t->position();
  b->lastRotation = t->rotation();
  b->body->setWorldTransform(Pose(b->lastPosition, b->lastRotation));
  rb->state_ = b.get();
  bodies.push_back(std::move(b));
  pendingWork = true;
  // Colliders below now move with this body.
  MarkCollidersUnder(rb->gameObject());
}

std::unique_ptr<BodyState> World::TakeSpareBody() {
  if (spareBodies.empty()) {
    auto b = std::make_unique<BodyState>();
    // Room for a car's parts, so that whichever body reuses the state takes them without growing.
    b->colliders.reserve(kBodyPartsKept);
    b->wheels.reserve(kBodyPartsKept);
    return b;
  }
  std::unique_ptr<BodyState> b = std::move(spareBodies.back());
  spareBodies.pop_back();
  // A fresh state that keeps the memory of its lists.
  auto kept = std::move(b->colliders);
  auto keptWheels = std::move(b->wheels);
  // The lists still hold pointers from the previous body; clearing drops those but keeps the
  // capacity.
  kept.clear();
  keptWheels.clear();
  // The state is destroyed and constructed again at the same address, so the unique_ptr goes on
  // owning it. The lists had to be moved out first, or their memory would be freed here.
  std::destroy_at(b.get());
  std::construct_at(b.get());
  b->colliders = std::move(kept);
  b->wheels = std::move(keptWheels);
  return b;
}

// Detaches everything bound to the body before its state is retired, and marks it pending so that
// the next Flush binds it afresh, to another body or standalone.
void World::RemoveBody(Rigidbody* rb) {
  BodyState* b = rb->state_;
  if (!b) return;
  RemoveBodyFromWorld(*b);
  for (ColliderState* c : b->colliders) {
    c->body = nullptr;
    c->pending = true;
  }
  for (WheelState* w : b->wheels) {
    w->body = nullptr;
    w->pending = true;
  }
  // This also reaches the body's triggers, which are standalone objects and not in its collider
  // list. For solid colliders the body pointer is already null, so Unbind just clears their
  // rigidbody.
  for (auto& c : colliders)
    if (c->rigidbody == rb) {
      Unbind(*c);
      c->pending = true;
    }
  rb->state_ = nullptr;
  Retire(b, bodies, spareBodies);
  pendingWork = true;
}

void World::AddWheel(WheelCollider* w) {
  if (w->state_) return;
  std::unique_ptr<WheelState> s = TakeSpare(spareWheels);
  s->world = this;
  s->wheel = w;
  w->state_ = s.get();
  wheels.push_back(std::move(s));
  pendingWork = true;
}

void World::RemoveWheel(WheelCollider* w) {
  WheelState* s = w->state_;
  if (!s) return;
  // The body must be rebuilt, because its vehicle was made with this wheel and the other wheels'
  // indices may shift.
  if (s->body) {
    std::erase(s->body->wheels, s);
    s->body->dirty = true;
    pendingWork = true;
  }
  w->state_ = nullptr;
  Retire(s, wheels, spareWheels);
}

// A wheel without a body needs no work: BuildVehicle reads its settings when one is built. Motor
// torque, brake torque and steer angle do not come through here, so changing them causes no
// rebuild.
void World::WheelChanged(WheelCollider* w) {
  if (!w->state_ || !w->state_->body) return;
  w->state_->body->dirty = true;
  pendingWork = true;
}

void World::WakeAround(const btCollisionObject* o) {
  // Sleeping bodies resting on a static piece that moves or goes would
  // otherwise hang in the air.
  struct Waker : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
      // upcast gives null for objects that are not rigid bodies, so standalone colliders are
      // passed over.
      if (auto* body = btRigidBody::upcast(static_cast<btCollisionObject*>(proxy->m_clientObject));
          body && !body->isStaticOrKinematicObject() && !body->isActive())
        body->activate(true);
      // Returning true continues the search through the remaining overlaps.
      return true;
    }
  } waker;
  btVector3 lo, hi;
  o->getCollisionShape()->getAabb(o->getWorldTransform(), lo, hi);
  // The margin of 0.1 on each side catches bodies that rest against the piece with a small gap.
  btVector3 slack(0.1f, 0.1f, 0.1f);
  broadphase.aabbTest(lo - slack, hi + slack, waker);
}

// Takes a collider out of Bullet or out of its body, leaving the state ready for Bind. It does not
// set pending; callers that want the collider back do so themselves.
void World::Unbind(ColliderState& s) {
  if (s.object) {
    // The wake-up needs the object's shape and pose, so it has to run before the object is
    // destroyed.
    if (s.object->isStaticObject()) WakeAround(s.object.get());
    world.removeCollisionObject(s.object.get());
    s.object.reset();
  }
  if (s.body) {
    std::erase(s.body->colliders, &s);
    s.body->dirty = true;
    s.body = nullptr;
    pendingWork = true;
  }
  s.rigidbody = nullptr;
}

void World::BuildShape(ColliderState& s) {
  Collider* c = s.collider;
  Vector3 scale = Abs(c->transform()->lossyScale());
  // The signed scale is remembered, while the shapes are sized by its absolute value.
  s.lastScale = c->transform()->lossyScale();
  if (auto* cc = s.controller) {
    float r = cc->radius() * std::max(scale.x, scale.z);
    // Bullet's capsule height leaves out the caps. Radius 0.5 and height 2 at scale 1 give a core
    // of 1; at scale (2, 1, 1) the radius is 1 and the core 0, which is a sphere.
    float h = std::max(cc->height() * scale.y - 2 * r, 0.0f);
    s.shape = std::make_unique<btCapsuleShape>(r, h);
  } else if (auto* box = dynamic_cast<BoxCollider*>(c)) {
    // Bullet takes half extents: a size of 2 at scale -3 becomes 6 across, so 3.
    s.shape = std::make_unique<btBoxShape>(Bt(Abs(Vector3::Scale(box->size(), scale)) * 0.5f));
  } else if (auto* sphere = dynamic_cast<SphereCollider*>(c)) {
    // The largest axis scale is used, as a sphere cannot be stretched unevenly.
    s.shape = std::make_unique<btSphereShape>(sphere->radius() * std::max({scale.x, scale.y, scale.z}));
  } else if (auto* cap = dynamic_cast<CapsuleCollider*>(c)) {
    int axis = std::clamp(cap->direction(), 0, 2);
    float along = scale[axis];
    // The other two axes are found by wrapping round: for axis 2 (z) they are 0 and 1, so the
    // larger of the x and y scales widens the capsule.
    float across = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
    float r = cap->radius() * across;
    float h = std::max(cap->height() * along - 2 * r, 0.0f);
    if (axis == 0)
      s.shape = std::make_unique<btCapsuleShapeX>(r, h);
    else if (axis == 1)
      s.shape = std::make_unique<btCapsuleShape>(r, h);
    else
      s.shape = std::make_unique<btCapsuleShapeZ>(r, h);
  } else {
    // An unrecognised collider type still gets a shape, so the code that follows need not test for
    // null.
    s.shape = std::make_unique<btEmptyShape>();
  }
}

// Gives the collider its own Bullet object. This is the path for controllers, triggers and solid
// colliders without a body. BuildShape must have run, because the object keeps a raw pointer to
// the shape.
void World::AddStandalone(ColliderState& s) {
  Collider* c = s.collider;
  Transform* t = c->transform();
  s.object = std::make_unique<btCollisionObject>();
  s.object->setCollisionShape(s.shape.get());
  s.object->setUserIndex(kColliderObject);
  s.object->setUserPointer(&s);
  s.lastPosition = t->position();
  s.lastRotation = t->rotation();
  // The object sits at the collider's centre, whereas lastPosition holds the transform's own
  // position.
  s.object->setWorldTransform(Pose(t->TransformPoint(c->center()), s.lastRotation));
  int flags = s.object->getCollisionFlags();
  bool moving = s.controller || s.rigidbody;
  if (c->isTrigger() && !s.controller) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  flags |= moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
  s.object->setCollisionFlags(flags);
  if (moving) {
    // Moving pieces stay active, since Bullet skips collision between two inactive objects and
    // they could otherwise miss a sleeping body.
    s.object->setActivationState(DISABLE_DEACTIVATION);
    world.addCollisionObject(s.object.get(), kMovingGroup, kStaticGroup | kMovingGroup);
  } else {
    world.addCollisionObject(s.object.get(), kStaticGroup, kMovingGroup);
    s.object->setActivationState(ISLAND_SLEEPING);  // never simulated; moved by hand
  }
}

// Expects an unbound state. Solid colliders with a body become children of its compound and get no
// object of their own. A body's triggers stay standalone but remember the rigidbody.
void World::Bind(ColliderState& s) {
  s.pending = false;
  Collider* c = s.collider;
  s.layer = c->gameObject()->layer();
  BuildShape(s);
  Rigidbody* rb = s.controller ? nullptr : c->attachedRigidbody();
  if (rb && !rb->state_) rb = nullptr;  // not in the world (disabled or inactive)
  s.rigidbody = rb;
  if (rb && !c->isTrigger()) {
    s.body = rb->state_;
    s.body->colliders.push_back(&s);
    // Compound children keep the order of the components, so rebuilds repeat exactly.
    std::sort(s.body->colliders.begin(), s.body->colliders.end(), [](const ColliderState* x, const ColliderState* y) {
      return x->collider->GetInstanceID() < y->collider->GetInstanceID();
    });
    s.body->dirty = true;
    return;
  }
  AddStandalone(s);
}

void World::RemoveBodyFromWorld(BodyState& b) {
  // The vehicle refers to the body and to the current wheel list, so it goes first; BuildVehicle
  // makes a new one.
  b.vehicle.reset();
  if (b.inWorld) {
    world.removeRigidBody(b.body.get());
    b.inWorld = false;
  }
}

// The steps depend on each other: LayOutColliders fills the frames that BuildCompound reads, the
// compound is centred on com, SetMass takes its inertia from the compound, and BuildVehicle places
// wheels relative to com. The body is out of the world meanwhile, because Bullet sorts bodies by
// their flags when they are added.
void World::RebuildBody(BodyState& b) {
  b.dirty = false;
  Rigidbody* rb = b.rb;
  Transform* t = rb->transform();
  btVector3 linear = b.body->getLinearVelocity(), angular = b.body->getAngularVelocity();
  RemoveBodyFromWorld(b);
  b.layer = rb->gameObject()->layer();
  // Centre of mass: as set, or the volume-weighted centre of the colliders.
  const Vector3 centre = LayOutColliders(b);
  b.com = rb->customCenterOfMass_ ? rb->centerOfMass_ : centre;
  BuildCompound(b);
  SetMass(b);
  // Bullet's body origin is the centre of mass, not the object's position. An unrotated object at
  // (0, 1, 0) with com (0, -0.3, 0) puts the body at (0, 0.7, 0).
  b.body->setWorldTransform(Pose(t->position() + t->rotation() * b.com, t->rotation()));
  b.body->setInterpolationWorldTransform(b.body->getWorldTransform());
  b.lastPosition = t->position();
  b.lastRotation = t->rotation();
  // The world inertia tensor depends on the orientation just set and the inertia from SetMass.
  b.body->updateInertiaTensor();
  world.addRigidBody(b.body.get(), kMovingGroup, kStaticGroup | kMovingGroup);
  // addRigidBody applies the world's gravity; a body may have opted out.
  b.body->setGravity(rb->useGravity() ? Bt(gravity) : btVector3(0, 0, 0));
  // A dynamic body carries on at the speed it had before the rebuild.
  if (!rb->isKinematic()) {
    b.body->setLinearVelocity(linear);
    b.body->setAngularVelocity(angular);
  }
  b.inWorld = true;
  BuildVehicle(b);
}

Vector3 World::LayOutColliders(const BodyState& b) {
  Transform* t = b.rb->transform();
  Quaternion invRot = Quaternion::Inverse(t->rotation());
  auto& local = bodyFrames;  // each collider in the body's frame
  local.clear();
  Vector3 weighted;
  float volume = 0;
  for (ColliderState* c : b.colliders) {
    Transform* ct = c->collider->transform();
    // Undoing the object's position and rotation leaves an offset along its axes in world units,
    // with scale already applied.
    Vector3 p = invRot * (ct->TransformPoint(c->collider->center()) - t->position());
    Quaternion q = invRot * ct->rotation();
    local.push_back({p, q});
    btVector3 lo, hi;
    c->shape->getAabb(btTransform::getIdentity(), lo, hi);
    btVector3 e = hi - lo;
    // The weight is the volume of the bounding box in the collider's own axes, so a sphere of
    // radius 1 counts as 8. The minimum lets flat shapes count. Weights 1 at x = 0 and 3 at x = 4
    // put the centre at x = 3.
    float v = std::max(e.x() * e.y() * e.z(), 1e-6f);
    weighted += p * v;
    volume += v;
  }
  return volume > 0 ? weighted / volume : Vector3{};
}

void World::BuildCompound(BodyState& b) {
  if (b.colliders.empty()) {
    b.compound.reset();
    b.body->setCollisionShape(&b.empty);
    return;
  }
  b.compound = std::make_unique<btCompoundShape>(false, static_cast<int>(b.colliders.size()));
  // Child i must stay collider i, because ColliderOf turns Bullet's child index back into a
  // collider through this list.
  for (std::size_t i = 0; i < b.colliders.size(); ++i)
    b.compound->addChildShape(Pose(bodyFrames[i].first - b.com, bodyFrames[i].second), b.colliders[i]->shape.get());
  b.body->setCollisionShape(b.compound.get());
}

void World::SetMass(BodyState& b) {
  Rigidbody* rb = b.rb;
  int flags = b.body->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
  if (rb->isKinematic()) {
    flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
    b.body->setCollisionFlags(flags);
    b.body->setMassProps(0, btVector3(0, 0, 0));
    b.body->setActivationState(DISABLE_DEACTIVATION);
    return;
  }
  b.body->setCollisionFlags(flags);
  btVector3 inertia(0, 0, 0);
  // Bullet treats a mass of zero as immovable, so a dynamic body keeps at least a tiny one.
  float mass = std::max(rb->mass(), 1e-7f);
  // Without a compound there is no shape to derive inertia from, and zero would stop torques from
  // turning the body. A mass of 10 gets 1 about each axis.
  if (b.compound)
    b.compound->calculateLocalInertia(mass, inertia);
  else
    inertia = btVector3(1, 1, 1) * (0.1f * mass);
  // This must follow setCollisionFlags: it clears the static flag left by a kinematic phase, which
  // the saved flags would otherwise bring back.
  b.body->setMassProps(mass, inertia);
  // The state is forced because setActivationState does not leave DISABLE_DEACTIVATION, which a
  // formerly kinematic body still has. A body with wheels is kept from sleeping.
  b.body->forceActivationState(b.wheels.empty() ? ACTIVE_TAG : DISABLE_DEACTIVATION);
  b.body->setDeactivationTime(0);
}

void World::BuildVehicle(BodyState& b) {
  std::sort(b.wheels.begin(), b.wheels.end(), [](const WheelState* x, const WheelState* y) {
    return x->wheel->GetInstanceID() < y->wheel->GetInstanceID();
  });
  if (b.wheels.empty() || b.rb->isKinematic()) return;
  btRaycastVehicle::btVehicleTuning tuning;
  b.vehicle.emplace(tuning, b.body.get(), &b.raycaster);
  // Right is x, up is y and forward is z.
  b.vehicle->setCoordinateSystem(0, 1, 2);
  Transform* t = b.rb->transform();
  // The same lower limit as in SetMass, which also keeps the divisions below from dividing by
  // zero.
  float mass = std::max(b.rb->mass(), 1e-7f);
  for (std::size_t i = 0; i < b.wheels.size(); ++i) {
    WheelCollider* w = b.wheels[i]->wheel;
    b.wheels[i]->index = static_cast<int>(i);
    Vector3 local = Quaternion::Inverse(t->rotation()) * (w->transform()->TransformPoint(w->center()) - t->position());
    btWheelInfo& info = b.vehicle->addWheel(Bt(local - b.com), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                            w->suspensionDistance(), w->radius(), tuning, local.z > b.com.z);
    // The vehicle multiplies its suspension forces by the body's mass.
    info.m_suspensionStiffness = w->suspensionSpring() / mass;
    info.m_wheelsDampingCompression = w->suspensionDamper() / mass;
    info.m_wheelsDampingRelaxation = w->suspensionDamper() / mass;
    // World units to centimetres: 0.3 becomes 30.
    info.m_maxSuspensionTravelCm = w->suspensionDistance() * 100.0f;
    info.m_maxSuspensionForce = mass * 1000.0f;
    info.m_frictionSlip = 2.0f;
    info.m_rollInfluence = 0.1f;
  }
}

void World::BindWheel(WheelState& w) {
  w.pending = false;
  Rigidbody* rb = w.wheel->attachedRigidbody();
  // The wheel stays idle without a body. When one joins above it, MarkCollidersUnder marks it
  // pending again.
  if (!rb || !rb->state_) return;
  w.body = rb->state_;
  // A wheel can be marked again while still listed; a second entry would give the vehicle two
  // wheels in one place.
  if (std::find(w.body->wheels.begin(), w.body->wheels.end(), &w) == w.body->wheels.end())
    w.body->wheels.push_back(&w);
  w.body->dirty = true;
}

// Brings Bullet up to date with all changes since the last call. A pending or dirty mark is acted
// on only when pendingWork is set with it, so code that sets one must set the other.
void World::Flush() {
  if (!pendingWork) return;
  pendingWork = false;
  // Colliders and wheels join their bodies (which exist from the moment they
  // are enabled), then changed bodies are rebuilt.
  for (std::size_t i = 0; i < colliders.size(); ++i)
    if (colliders[i]->pending) Bind(*colliders[i]);
  for (auto& w : wheels)
    if (w->pending) BindWheel(*w);
  for (auto& b : bodies)
    if (b->dirty) RebuildBody(*b);
}

}  // namespace physics_detail

using physics_detail::World;

// The world's destructor clears state_, so a collider that outlives the world does nothing here.
Collider::~Collider() {
  if (state_) state_->world->RemoveCollider(this);
}
void Collider::OnEnable() { World::Get().AddCollider(this); }
void Collider::OnDisable() { World::Get().RemoveCollider(this); }
void Collider::ShapeChanged() {
  if (state_) World::Get().ColliderChanged(this);
}
Bounds Collider::bounds() const { return state_ ? World::Get().BoundsOf(this) : Bounds{}; }

Rigidbody::~Rigidbody() {
  if (state_) state_->world->RemoveBody(this);
}
void Rigidbody::OnEnable() { World::Get().AddBody(this); }
void Rigidbody::OnDisable() { World::Get().RemoveBody(this); }
void Rigidbody::Changed() {
  if (state_) state_->world->BodyChanged(this);
}

Vector3 Rigidbody::velocity() const {
  auto* b = state_ ? state_->body.get() : nullptr;
  return b ? physics_detail::En(b->getLinearVelocity()) : Vector3{};
}
void Rigidbody::SetVelocity(Vector3 v) {
  if (auto* b = state_ ? state_->body.get() : nullptr; b && !isKinematic_) {
    b->setLinearVelocity(physics_detail::Bt(v));
    // Bullet does not move sleeping bodies, so the new velocity would have no effect until
    // something woke it.
    b->activate(true);
  }
}
Vector3 Rigidbody::angularVelocity() const {
  auto* b = state_ ? state_->body.get() : nullptr;
  return b ? physics_detail::En(b->getAngularVelocity()) : Vector3{};
}
void Rigidbody::SetAngularVelocity(Vector3 w) {
  if (auto* b = state_ ? state_->body.get() : nullptr; b && !isKinematic_) {
    // The length is limited and the direction kept: (0, 10, 0) with a limit of 7 becomes (0, 7,
    // 0).
    w = Vector3::ClampMagnitude(w, maxAngularVelocity_);
    b->setAngularVelocity(physics_detail::Bt(w));
    b->activate(true);
  }
}
Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
  auto* b = state_ ? state_->body.get() : nullptr;
  if (!b) return {};
  // Adds the spin's share to the linear velocity. With no linear motion, a spin of (0, 2, 0) moves
  // a point 3 along z from the centre of mass at (6, 0, 0).
  return physics_detail::En(b->getVelocityInLocalPoint(physics_detail::Bt(worldPoint) - b->getCenterOfMassPosition()));
}

void Rigidbody::AddForce(Vector3 f, ForceMode mode) {
  auto* b = state_ ? state_->body.get() : nullptr;
  if (!b || isKinematic_) return;
  btVector3 v = physics_detail::Bt(f);
  switch (mode) {
    case ForceMode::Force:
      b->applyCentralForce(v);
      break;
    case ForceMode::Acceleration:
      // Bullet divides by the mass again, so an acceleration of 3 on a mass of 2 is passed as a
      // force of 6.
      b->applyCentralForce(v * mass_);
      break;
    case ForceMode::Impulse:
      b->applyCentralImpulse(v);
      break;
    case ForceMode::VelocityChange:
      b->setLinearVelocity(b->getLinearVelocity() + v);
      break;
  }
  b->activate(true);
}
void Rigidbody::AddRelativeForce(Vector3 f, ForceMode mode) { AddForce(transform()->TransformDirection(f), mode); }

void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) {
  auto* b = state_ ? state_->body.get() : nullptr;
  if (!b || isKinematic_) return;
  btVector3 v = physics_detail::Bt(torque);
  // The world inertia tensor turns angular accelerations into torques.
  auto inertia = [&] {
    btMatrix3x3 inv = b->getInvInertiaTensorWorld();
    // A singular tensor has no inverse; the identity then passes the acceleration through as a
    // torque.
    return inv.determinant() != 0 ? inv.inverse() : btMatrix3x3::getIdentity();
  };
  switch (mode) {
    case ForceMode::Force:
      b->applyTorque(v);
      break;
    case ForceMode::Acceleration:
      b->applyTorque(inertia() * v);
      break;
    case ForceMode::Impulse:
      b->applyTorqueImpulse(v);
      break;
    case ForceMode::VelocityChange:
      b->setAngularVelocity(b->getAngularVelocity() + v);
      break;
  }
  b->activate(true);
}
void Rigidbody::AddRelativeTorque(Vector3 t, ForceMode mode) { AddTorque(transform()->TransformDirection(t), mode); }

void Rigidbody::AddForceAtPosition(Vector3 f, Vector3 worldPoint, ForceMode mode) {
  auto* b = state_ ? state_->body.get() : nullptr;
  if (!b || isKinematic_) return;
  // The lever arm starts at the centre of mass. A force of (0, 0, 10) applied 2 along x from it
  // adds a torque of (0, -20, 0) besides the push.
  btVector3 rel = physics_detail::Bt(worldPoint) - b->getCenterOfMassPosition();
  btVector3 v = physics_detail::Bt(f);
  switch (mode) {
    case ForceMode::Force:
      b->applyForce(v, rel);
      break;
    case ForceMode::Acceleration:
      b->applyForce(v * mass_, rel);
      break;
    case ForceMode::Impulse:
      b->applyImpulse(v, rel);
      break;
    case ForceMode::VelocityChange:
      // The mass cancels for the linear part, which changes by exactly v; the spin still depends
      // on the inertia.
      b->applyImpulse(v * mass_, rel);
      break;
  }
  b->activate(true);
}

Vector3 Rigidbody::centerOfMass() const {
  if (customCenterOfMass_) return centerOfMass_;
  if (state_) {
    // Colliders may have changed since the last step, so this getter can rebuild bodies to return
    // a current centre.
    World::Get().Flush();
    return state_->com;
  }
  return {};
}
Vector3 Rigidbody::worldCenterOfMass() const {
  // The offset is rotated but not scaled, matching how RebuildBody places the body.
  return transform()->position() + transform()->rotation() * centerOfMass();
}

Vector3 Rigidbody::position() const {
  // A requested move is reported at once, although the transform has not been changed by it yet.
  if (state_ && state_->hasMovePosition) return state_->movePosition;
  return transform()->position();
}
Quaternion Rigidbody::rotation() const {
  if (state_ && state_->hasMoveRotation) return state_->moveRotation;
  return transform()->rotation();
}
void Rigidbody::MovePosition(Vector3 p) {
  if (!state_) {
    transform()->SetPosition(p);
    return;
  }
  // Just the latest target is kept: a second call before it is used replaces the first. Position
  // and rotation have separate flags and can be requested independently.
  state_->hasMovePosition = true;
  state_->movePosition = p;
}
void Rigidbody::MoveRotation(Quaternion q) {
  if (!state_) {
    transform()->SetRotation(q);
    return;
  }
  state_->hasMoveRotation = true;
  state_->moveRotation = q;
}
bool Rigidbody::IsSleeping() const {
  auto* b = state_ ? state_->body.get() : nullptr;
  return b && !b->isActive();
}
void Rigidbody::WakeUp() {
  if (auto* b = state_ ? state_->body.get() : nullptr) b->activate(true);
}
void Rigidbody::Sleep() {
  // Kinematic bodies and those with wheels are kept active on purpose, so the request is ignored
  // for them.
  if (auto* b = state_ ? state_->body.get() : nullptr;
      b && !isKinematic_ && b->getActivationState() != DISABLE_DEACTIVATION) {
    // Clearing the velocities keeps the body from resuming its old motion when it wakes.
    b->setLinearVelocity({0, 0, 0});
    b->setAngularVelocity({0, 0, 0});
    b->setActivationState(ISLAND_SLEEPING);
  }
}

WheelCollider::~WheelCollider() {
  if (state_) state_->world->RemoveWheel(this);
}
void WheelCollider::OnEnable() { World::Get().AddWheel(this); }
void WheelCollider::OnDisable() { World::Get().RemoveWheel(this); }
void WheelCollider::Changed() {
  if (state_) World::Get().WheelChanged(this);
}
void WheelCollider::GetWorldPose(Vector3& position, Quaternion& rotation) const {
  // The stored pose applies while a vehicle simulates the wheel. Otherwise the answer is the
  // wheel's centre on its object, without suspension travel.
  if (state_ && state_->body && state_->body->vehicle) {
    position = posePosition_;
    rotation = poseRotation_;
    return;
  }
  position = transform()->TransformPoint(center_);
  rotation = transform()->rotation();
}

}  // namespace engine
