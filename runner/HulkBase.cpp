/*
 * Looks up the components a body needs and keeps a list of the animator booleans it has set, so
 * that one call can switch them off again.
 */
#include "runner/HulkBase.h"

#include <algorithm>

#include "engine/core/Log.h"

SR_COMPONENT(HulkBase);

void HulkBase::Start() { engine::Debug::Log("ParentStart"); }

void HulkBase::Reset() { engine::Debug::Log("Parent"); }

void HulkBase::Initialize() {
  if (!gameObject()) return;
  isPlayer = CompareTag("Player");
  animator = GetComponentInChildren<engine::Animator>();
  hulk = GetComponent<engine::CharacterController>();
}

void HulkBase::playBool(const std::string& key, bool value) {
  if (animator) animator->SetBool(key, value);
  // The key is noted even without an animator, and only once, so repeated calls do not grow the
  // list.
  if (std::find(boolAnim.begin(), boolAnim.end(), key) == boolAnim.end()) boolAnim.push_back(key);
}

void HulkBase::ResetAllBoolAnim() {
  if (!animator) return;
  for (const auto& key : boolAnim) animator->SetBool(key, false);
}
