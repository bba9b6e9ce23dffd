/*
 * Turns a fist's contact with an obstacle or enemy into its result and its feedback. An obstacle
 * takes damage and an enemy is despawned through the hero; both then give a haptic pulse, a camera
 * shake, an explosion and a sound. Other tags are ignored.
 */
#include "actors/Weapon.h"

#include "actors/AI.h"
#include "actors/Damage.h"
#include "actors/Explosion.h"
#include "actors/Hulk.h"
#include "engine/physics/Collider.h"
#include "engine/services/Haptics.h"
#include "engine/services/Services.h"
#include "runner/AnimatorScripts.h"
#include "runner/GameManager.h"
#include "runner/LevelManager.h"
#include "runner/SmoothCamera.h"
#include "runner/SoundEffects.h"

using VeltoInteractive::DaviRozIda::SoundEffects;
using VeltoInteractive::DaviRozIda::SoundType;

SR_COMPONENT(Weapon);

void Weapon::Fields(engine::FieldVisitor& v) {
  v("pucher", pucher);
  v("cam", cam);
  v("explosion", explosion);
  v("lm", lm);
}

void Weapon::Feel() {
  engine::services::Get<engine::services::Haptics>().PlayTransient(kPulseIntensity, kPulseSharpness, true);
  if (cam) cam->Shake();
}

void Weapon::OnTriggerEnter(engine::Collider* other) {
  engine::GameObject* hit = other->gameObject();
  if (hit->CompareTag("Obstacle")) {
    // Damage is optional: an obstacle without it loses nothing but still gives the whole feedback.
    if (Damage* damage = hit->GetComponent<Damage>()) damage->OnDamage(kPunchDamage);
    Feel();
    if (explosion) explosion->ExploadAt(transform()->position(), "A");
    if (lm) lm->ShowFeedback();
  } else if (hit->CompareTag("Enemy")) {
    Hulk* hero = GetComponentInParent<Hulk>();
    AI* ai = hit->GetComponent<AI>();
    // The despawn goes through the Hulk found among the parents, so the weapon has to sit under
    // the hero in the hierarchy.
    if (hero && ai) hero->DespawnAI(ai);
    Feel();
    if (explosion) explosion->ExploadAt(transform()->position(), "B");
  } else {
    return;
  }
  // Instance() is used without a null test, so availability has to be checked first.
  if (GameManager::Instance().IsSFXControllerAvailable())
    SoundEffects::Instance()->PlaySingleSFX(SoundType::SWOSH);
}
