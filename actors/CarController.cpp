/*
 * Turns the steer, motor and braked inputs, which a driver such as Moveable writes, into forces on
 * the wheel colliders. FixedUpdate measures the speed, releases the brakes when braked is off, and
 * sets drive and steering. Update applies the hand brake and then poses the wheel meshes from the
 * state of their colliders.
 */
#include "actors/CarController.h"

#include "engine/core/Random.h"
#include "engine/core/Time.h"

using engine::Vector3;

SR_COMPONENT(CarController);

void CarController::Fields(engine::FieldVisitor& v) {
  v("WheelFL", WheelFL);
  v("WheelFR", WheelFR);
  v("WheelRL", WheelRL);
  v("WheelRR", WheelRR);
  v("WheelFLtrans", WheelFLtrans);
  v("WheelFRtrans", WheelFRtrans);
  v("WheelRLtrans", WheelRLtrans);
  v("WheelRRtrans", WheelRRtrans);
  v("eulertest", eulertest);
  v("maxFwdSpeed", maxFwdSpeed);
  v("maxBwdSpeed", maxBwdSpeed);
  v("gravity", gravity);
  v("braked", braked);
  v("maxBrakeTorque", maxBrakeTorque);
  v("centreofmass", centreofmass);
  v("maxTorque", maxTorque);
  v("steer", steer);
  v("motor", motor);
  v("brake", brake);
  v("speed", speed);
  v("maxSpeed", maxSpeed);
}

void CarController::Start() {
  rb = GetComponent<engine::Rigidbody>();
  // The centreofmass transform is a marker whose local position becomes the body's centre of mass.
  if (rb && centreofmass) rb->SetCenterOfMass(centreofmass->localPosition());
  transform()->SetLocalEulerAngles(Vector3::zero());
  // The configured maxSpeed is one bound of the draw and is then replaced by the result: 10 gives
  // a car a top speed between 6 and 10.
  maxSpeed = engine::Random::Range(6.0f, maxSpeed);
}

void CarController::FixedUpdate() {
  // A magnitude has no sign, so rolling backwards counts toward maxSpeed too.
  if (rb) speed = rb->velocity().magnitude();
  // HandBrake only sets brake torque, so it has to be released here.
  if (!braked)
    for (engine::WheelCollider* w : {WheelFL.get(), WheelFR.get(), WheelRL.get(), WheelRR.get()})
      if (w) w->SetBrakeTorque(0);
  if (speed < maxSpeed)
    for (engine::WheelCollider* w : {WheelRL.get(), WheelRR.get()})
      if (w) w->SetMotorTorque(motor * maxTorque);
  // A steer of -0.5 gives a wheel angle of -15 degrees.
  for (engine::WheelCollider* w : {WheelFL.get(), WheelFR.get()})
    if (w) w->SetSteerAngle(steer * kMaxWheelSteer);
}

void CarController::HandBrake() {
  if (!braked) return;
  for (engine::WheelCollider* w : {WheelRL.get(), WheelRR.get()}) {
    if (!w) continue;
    w->SetBrakeTorque(maxBrakeTorque * kHandBrakeFactor);
    // FixedUpdate still writes motor torque while braked, so it is zeroed again on each frame.
    w->SetMotorTorque(0);
  }
}

void CarController::Update() {
  HandBrake();
  float dt = engine::Time::deltaTime();
  const std::pair<engine::WheelCollider*, engine::Transform*> wheels[] = {
      {WheelFL.get(), WheelFLtrans.get()},
      {WheelFR.get(), WheelFRtrans.get()},
      {WheelRL.get(), WheelRLtrans.get()},
      {WheelRR.get(), WheelRRtrans.get()}};
  // Revolutions per minute become degrees for this frame: 60 rpm over 0.02 s is 1 * 360 * 0.02 =
  // 7.2 degrees.
  for (auto [collider, mesh] : wheels)
    if (collider && mesh) mesh->Rotate({collider->rpm() / 60.0f * 360.0f * dt, 0, 0});
  // The first two entries of the table are the front wheels, so its order matters. The turn is set
  // after the spin, to keep the x angle just reached.
  for (int i = 0; i < 2; ++i) {
    auto [collider, mesh] = wheels[i];
    if (!collider || !mesh) continue;
    Vector3 e = mesh->localEulerAngles();
    mesh->SetLocalEulerAngles({e.x, collider->steerAngle() - e.z, e.z});
  }
  if (WheelFLtrans) eulertest = WheelFLtrans->localEulerAngles();
}
