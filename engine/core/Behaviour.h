#pragma once
// The base of game components: components that run routines and delayed
// calls by method name.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"
#include "engine/core/Routine.h"

namespace engine {

class Behaviour : public Component {
 public:
  ~Behaviour() override;

  // Runs the routine at once up to its first wait; it then resumes each frame
  // until it ends, is stopped, or this object is deactivated or destroyed.
  // Disabling the component alone does not stop it.
  Coroutine StartCoroutine(Routine routine);
  void StopCoroutine(const Coroutine& routine);
  void StopAllCoroutines();

  // Delayed calls by method name, on scaled time. Methods are declared with
  // DeclareMethod (usually in the constructor).
  void Invoke(const std::string& method, float delay);
  void InvokeRepeating(const std::string& method, float delay, float repeatRate);
  void CancelInvoke(const std::string& method);
  void CancelInvoke();
  bool IsInvoking(const std::string& method) const;
  bool IsInvoking() const;

 protected:
  void DeclareMethod(std::string name, std::function<void()> method);

 private:
  friend struct ObjectAccess;
  friend struct RoutineAccess;
  const std::function<void()>* FindMethod(const std::string& name) const;
  std::vector<std::pair<std::string, std::function<void()>>> methods;
};

using MonoBehaviour = Behaviour;

}  // namespace engine
