#pragma once
// The runtime's internals, shared by the engine's own source files only.
#include <cstdint>

#include "engine/core/Runtime.h"

namespace engine {

struct Runtime::Impl {
  explicit Impl(Runtime& owner) : owner(owner) {}
  void Step() { ++frameCount; }
  void Shutdown() {}

  Runtime& owner;
  std::uint64_t frameCount = 0;
};

}  // namespace engine
