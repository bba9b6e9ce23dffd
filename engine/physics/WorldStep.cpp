// The physics world's step: the scene's poses into Bullet, the simulation,
// the results back, and the contacts it found reported to the components.
#include <algorithm>
#include <cmath>

#include "engine/physics/WorldImpl.h"

namespace engine::physics_detail {
namespace {
void ClampAngularVelocity(btRigidBody* body, float maxW) {
  btVector3 w = body->getAngularVelocity();
  if (w.length2() > maxW * maxW) body->setAngularVelocity(w * (maxW / w.length()));
}

// Drag as a loss of drag × dt of the velocity per step, in Bullet's (1 - d)^dt form.
float Damping(float drag, float dt) {
  float keep = std::clamp(1.0f - drag * dt, 0.0f, 1.0f);
  return 1.0f - std::pow(keep, 1.0f / dt);
}

// The components that hear about a collider's contacts: those on its object,
// then those on its rigid body's object when that is another one.
void Receivers(Collider* c, std::vector<Ref<Component>>& out) {
  out.clear();
  auto add = [&](GameObject* go) {
    if (!go->activeInHierarchy() || go->IsDestroying()) return;
    for (auto& comp : go->Components())
      if (!comp->IsDestroying() && !dynamic_cast<Transform*>(comp.get())) out.emplace_back(comp.get());
  };
  add(c->gameObject());
  if (Rigidbody* rb = c->attachedRigidbody(); rb && rb->gameObject() != c->gameObject()) add(rb->gameObject());
}

bool Reachable(Component* c) {
  return c && !c->IsDestroying() && c->gameObject()->activeInHierarchy() && !c->gameObject()->IsDestroying();
}
}  // namespace

void World::PhysicsStep(float dt) {
  if (dt <= 0) return;
  Flush();
  SyncBeforeStep(dt);
  world.stepSimulation(dt, 0, dt);
  SyncAfterStep(dt);
  CollectContacts();
  Deliver();
}

// ------------------------------------------------------------------ before the step

void World::SyncBeforeStep(float dt) {
  for (auto& s : colliders)
    if (s->object) SyncCollider(*s);
  if (pendingWork) Flush();
  for (auto& b : bodies) {
    if (!b->inWorld) continue;
    SyncLayer(*b);
    if (b->rb->isKinematic())
      DriveKinematic(*b, dt);
    else
      SyncDynamic(*b, dt);
  }
}

void World::SyncCollider(ColliderState& s) {
  Collider* c = s.collider;
  GameObject* go = c->gameObject();
  if (go->layer() != s.layer) {
    s.layer = go->layer();
    RefreshPairs(s.object.get());
  }
  Transform* t = c->transform();
  if (t->lossyScale() != s.lastScale) {
    ColliderChanged(c);  // shapes are built at their scale
    return;
  }
  Vector3 p = t->position();
  Quaternion q = t->rotation();
  if (p == s.lastPosition && q == s.lastRotation) return;
  s.lastPosition = p;
  s.lastRotation = q;
  bool still = s.object->isStaticObject();
  if (still) WakeAround(s.object.get());
  s.object->setWorldTransform(Pose(t->TransformPoint(c->center()), q));
  world.updateSingleAabb(s.object.get());
  if (still) WakeAround(s.object.get());
}

void World::SyncLayer(BodyState& b) {
  if (b.rb->gameObject()->layer() == b.layer) return;
  b.layer = b.rb->gameObject()->layer();
  RefreshPairs(b.body.get());
}

void World::DriveKinematic(BodyState& b, float dt) {
  btRigidBody* body = b.body.get();
  Transform* t = b.rb->transform();
  Vector3 target = b.hasMovePosition ? b.movePosition : t->position();
  Quaternion targetRot = b.hasMoveRotation ? b.moveRotation : t->rotation();
  if (b.hasMovePosition || b.hasMoveRotation) t->SetPositionAndRotation(target, targetRot);
  b.hasMovePosition = b.hasMoveRotation = false;
  btTransform from = body->getWorldTransform();
  btTransform to = Pose(target + targetRot * b.com, targetRot);
  btVector3 lin, ang;
  btTransformUtil::calculateVelocity(from, to, dt, lin, ang);
  body->setLinearVelocity(lin);
  body->setAngularVelocity(ang);
  body->setWorldTransform(to);
  body->setInterpolationWorldTransform(from);
  b.stepVelocity = En(lin);
}

void World::SyncDynamic(BodyState& b, float dt) {
  Rigidbody* rb = b.rb;
  btRigidBody* body = b.body.get();
  FollowPlacement(b);
  if (rb->drag() != b.damped[0] || rb->angularDrag() != b.damped[1] || dt != b.damped[2]) {
    body->setDamping(Damping(rb->drag(), dt), Damping(rb->angularDrag(), dt));
    b.damped = {rb->drag(), rb->angularDrag(), dt};
  }
  ClampAngularVelocity(body, rb->maxAngularVelocity());
  b.stepVelocity = En(body->getLinearVelocity());
  if (b.vehicle) DriveVehicle(b, dt);
}

void World::FollowPlacement(BodyState& b) {
  Transform* t = b.rb->transform();
  Vector3 p = t->position();
  Quaternion q = t->rotation();
  if (b.hasMovePosition || b.hasMoveRotation) {
    if (b.hasMovePosition) p = b.movePosition;
    if (b.hasMoveRotation) q = b.moveRotation;
    b.hasMovePosition = b.hasMoveRotation = false;
    t->SetPositionAndRotation(p, q);
  }
  if (p == b.lastPosition && q == b.lastRotation) return;
  // Game code placed the object: the body follows, keeping its velocity.
  btRigidBody* body = b.body.get();
  body->setWorldTransform(Pose(p + q * b.com, q));
  body->setInterpolationWorldTransform(body->getWorldTransform());
  body->activate(true);
  b.lastPosition = p;
  b.lastRotation = q;
}

void World::DriveVehicle(BodyState& b, float dt) {
  for (WheelState* ws : b.wheels) {
    WheelCollider* wc = ws->wheel;
    float radius = std::max(wc->radius(), 1e-3f);
    b.vehicle->applyEngineForce(wc->motorTorque() / radius, ws->index);
    // The vehicle takes braking as the largest impulse per step.
    b.vehicle->setBrake(std::max(wc->brakeTorque(), 0.0f) / radius * dt, ws->index);
    b.vehicle->setSteeringValue(wc->steerAngle() * Mathf::Deg2Rad, ws->index);
  }
  // Before the step rather than as an action after it, so that the
  // suspension's push is integrated with gravity in the same step and a
  // resting car reads as still.
  b.vehicle->updateVehicle(dt);
}

// ------------------------------------------------------------------ after the step

void World::SyncAfterStep(float dt) {
  for (auto& b : bodies) {
    if (!b->inWorld) continue;
    if (!b->rb->isKinematic()) ReadBackBody(*b);
    if (b->vehicle) ReadBackWheels(*b, dt);
  }
}

void World::ReadBackBody(BodyState& b) {
  btRigidBody* body = b.body.get();
  Transform* t = b.rb->transform();
  ClampAngularVelocity(body, b.rb->maxAngularVelocity());
  if (!body->isActive()) return;
  const btTransform& x = body->getWorldTransform();
  Quaternion q = En(x.getRotation());
  Vector3 p = En(x.getOrigin()) - q * b.com;
  t->SetPositionAndRotation(p, q);
  // Read back what the transform holds, so the next step sees no outside move.
  b.lastPosition = t->position();
  b.lastRotation = t->rotation();
}

void World::ReadBackWheels(BodyState& b, float dt) {
  for (WheelState* ws : b.wheels) {
    WheelCollider* wc = ws->wheel;
    const btWheelInfo& info = b.vehicle->getWheelInfo(ws->index);
    wc->grounded_ = info.m_raycastInfo.m_isInContact;
    b.vehicle->updateWheelTransform(ws->index, false);  // clears the contact flag
    wc->rpm_ = dt > 0 ? info.m_deltaRotation / dt * 60.0f / (2.0f * Mathf::PI) : 0.0f;
    const btTransform& x = b.vehicle->getWheelTransformWS(ws->index);
    wc->posePosition_ = En(x.getOrigin());
    wc->poseRotation_ = En(x.getRotation());
  }
}

// ------------------------------------------------------------------ contacts

void World::CollectContacts() {
  // Every contact point of the step, then grouped by collider pair. Flat
  // vectors reused from step to step keep a steady step free of allocations.
  samples.clear();
  int n = dispatcher.getNumManifolds();
  for (int i = 0; i < n; ++i) SampleManifold(*dispatcher.getManifoldByIndexInternal(i));
  std::sort(samples.begin(), samples.end(), [](const ContactSample& x, const ContactSample& y) {
    return x.key < y.key || (x.key == y.key && x.order < y.order);
  });
  GroupSamples();
  ReportTriggerChanges();
  pairs.swap(nowPairs);
}

void World::SampleManifold(const btPersistentManifold& m) {
  int points = m.getNumContacts();
  if (points == 0) return;
  const btCollisionObject* o0 = m.getBody0();
  const btCollisionObject* o1 = m.getBody1();
  Side s0 = Describe(o0), s1 = Describe(o1);
  bool trigger = s0.trigger || s1.trigger;
  auto velocity = [](const Side& s) { return s.rb && s.rb->state_ ? s.rb->state_->stepVelocity : Vector3{}; };
  // Contacts of one manifold may belong to different children of a compound.
  for (int j = 0; j < points; ++j) {
    const btManifoldPoint& cp = m.getContactPoint(j);
    Collider* c0 = ColliderOf(o0, cp.m_index0);
    Collider* c1 = ColliderOf(o1, cp.m_index1);
    if (!c0 || !c1) continue;
    bool swap = c1->GetInstanceID() < c0->GetInstanceID();
    ContactSample sample;
    sample.a = swap ? c1 : c0;
    sample.b = swap ? c0 : c1;
    sample.key = {sample.a->GetInstanceID(), sample.b->GetInstanceID()};
    sample.order = samples.size();
    sample.trigger = trigger;
    sample.velocityA = velocity(swap ? s1 : s0);
    sample.velocityB = velocity(swap ? s0 : s1);
    Vector3 normalOnB = En(cp.m_normalWorldOnB);  // points from body1 towards body0
    sample.point = {En((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f), swap ? -normalOnB : normalOnB,
                    cp.getDistance(), sample.a, sample.b};
    samples.push_back(sample);
  }
}

void World::GroupSamples() {
  auto known = [&](const PairKey& key) {
    auto it =
        std::lower_bound(pairs.begin(), pairs.end(), key, [](const auto& p, const PairKey& k) { return p.first < k; });
    return it != pairs.end() && it->first == key;
  };
  nowPairs.clear();
  for (std::size_t i = 0; i < samples.size();) {
    std::size_t j = i;
    while (j < samples.size() && samples[j].key == samples[i].key) ++j;
    const ContactSample& first = samples[i];
    nowPairs.push_back({first.key, Pair{first.a, first.b, first.trigger}});
    if (!first.trigger && !known(first.key)) {
      // A new collision: its report carries the pair's contact points.
      ContactEvent e{ContactEvent::CollisionEnter,
                     first.a,
                     first.b,
                     eventContacts.size(),
                     j - i,
                     first.velocityA,
                     first.velocityB};
      for (std::size_t k = i; k < j; ++k) eventContacts.push_back(samples[k].point);
      Report(e);
    }
    i = j;
  }
}

void World::ReportTriggerChanges() {
  // Both lists are sorted by key: walk them together for exits and enters.
  std::size_t a = 0, b = 0;
  while (a < pairs.size() || b < nowPairs.size()) {
    if (b == nowPairs.size() || (a < pairs.size() && pairs[a].first < nowPairs[b].first)) {
      if (pairs[a].second.trigger)
        Report({ContactEvent::TriggerExit, pairs[a].second.a, pairs[a].second.b});
      ++a;
    } else if (a == pairs.size() || nowPairs[b].first < pairs[a].first) {
      if (nowPairs[b].second.trigger)
        Report({ContactEvent::TriggerEnter, nowPairs[b].second.a, nowPairs[b].second.b});
      ++b;
    } else {
      ++a;
      ++b;
    }
  }
}

void World::Report(ContactEvent e) {
  e.useA = e.a ? e.a->uses_ : 0;
  e.useB = e.b ? e.b->uses_ : 0;
  events.push_back(std::move(e));
}

void World::DropPairsOf(const Collider* c) {
  std::erase_if(pairs, [&](const std::pair<PairKey, Pair>& p) {
    const Pair& pair = p.second;
    if (pair.a.get() != c && pair.b.get() != c && pair.a && pair.b) return false;
    if (pair.trigger) Report({ContactEvent::TriggerExit, pair.a, pair.b});
    return true;
  });
}

// ------------------------------------------------------------------ delivery

void World::Deliver() {
  if (delivering) return;
  delivering = true;
  // Callbacks may despawn objects, which adds exits to the list: index loop,
  // and each event copied out before its callbacks run.
  for (std::size_t i = 0; i < events.size(); ++i) DeliverEvent(ContactEvent(events[i]));
  events.clear();
  eventContacts.clear();
  delivering = false;
}

void World::DeliverEvent(const ContactEvent& e) {
  // A collider that came back into the world since the report was made (a
  // pool handed its object out again from an earlier callback) is in a new
  // use the report says nothing about: it hears nothing of it, nor does
  // anyone hear of it entering; an exit still reaches the other side.
  const bool reusedA = e.a && e.a->uses_ != e.useA;
  const bool reusedB = e.b && e.b->uses_ != e.useB;
  if (e.kind != ContactEvent::TriggerExit && (reusedA || reusedB)) return;
  for (int side = 0; side < 2; ++side) {
    Ref<Collider> self = side == 0 ? e.a : e.b;
    Ref<Collider> other = side == 0 ? e.b : e.a;
    if (!self || !other || (side == 0 ? reusedA : reusedB)) continue;
    Receivers(self.get(), receivers);
    FillCollisionReport(e, side, other.get());
    for (std::size_t r = 0; r < receivers.size(); ++r) Notify(receivers[r].get(), e.kind, other);
  }
}

void World::FillCollisionReport(const ContactEvent& e, int side, Collider* other) {
  Collision& collision = collisionReport;
  collision = Collision{.contacts = std::move(collision.contacts)};
  collision.contacts.clear();
  if (e.kind != ContactEvent::CollisionEnter) return;
  collision.collider = other;
  collision.gameObject = other->gameObject();
  collision.rigidbody = other->attachedRigidbody();
  collision.relativeVelocity = side == 0 ? e.velocityB - e.velocityA : e.velocityA - e.velocityB;
  for (std::size_t k = e.firstContact; k < e.firstContact + e.contactCount; ++k) {
    const ContactPoint& p = eventContacts[k];
    collision.contacts.push_back(
        side == 0 ? p : ContactPoint{p.point, -p.normal, p.separation, p.otherCollider, p.thisCollider});
  }
}

void World::Notify(Component* comp, ContactEvent::Kind kind, const Ref<Collider>& other) {
  Collider* o = other.get();
  if (!Reachable(comp) || !o) return;
  switch (kind) {
    case ContactEvent::TriggerEnter:
      Guard(comp, "OnTriggerEnter", [&] { comp->OnTriggerEnter(o); });
      break;
    case ContactEvent::TriggerExit:
      Guard(comp, "OnTriggerExit", [&] { comp->OnTriggerExit(o); });
      break;
    case ContactEvent::CollisionEnter:
      Guard(comp, "OnCollisionEnter", [&] { comp->OnCollisionEnter(collisionReport); });
      break;
  }
}

}  // namespace engine::physics_detail
