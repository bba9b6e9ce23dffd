/*
 * Passes a direction from the caller of ChangeDirection to the subscribed member functions, so
 * sender and receivers need not know each other.
 */
#pragma once
// The process-wide direction hub: listeners subscribe to its direction event.
#include "engine/core/Event.h"

class InputManager {
 public:
  using INPUTDELEGATE = void(float x, float y, float z);

  static InputManager& Instance();

  template <class T>
  void AddOnDirection(T* target, void (T::*method)(float, float, float)) {
    OnDirection.Add(target, method);
  }
  // Takes the same target and method that were given to AddOnDirection.
  template <class T>
  void RemoveOnDirection(T* target, void (T::*method)(float, float, float)) {
    OnDirection.Remove(target, method);
  }
  void ChangeDirection(float x, float y, float z);

 private:
  engine::Event<float, float, float> OnDirection;
};
