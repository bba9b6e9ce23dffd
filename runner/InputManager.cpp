/*
 * Keeps one shared hub and forwards each direction to its subscribers.
 */
#include "runner/InputManager.h"

#include "engine/core/Runtime.h"

InputManager& InputManager::Instance() { return engine::RuntimeStatic<InputManager>(); }

void InputManager::ChangeDirection(float x, float y, float z) { OnDirection.Invoke(x, y, z); }
