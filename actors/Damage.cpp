/*
 * Passes damage on to the Health on the same object, if any.
 */
#include "actors/Damage.h"

#include "actors/Health.h"

SR_COMPONENT(Damage);

void Damage::OnDamage(float amount) {
  if (Health* health = GetComponent<Health>()) health->CheckHealth(amount);
}
