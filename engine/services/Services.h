#pragma once
// Which implementation of each outside service the game talks to: one per
// runtime, the desktop one unless something else was installed (tests
// install the recording fakes).
//
//   services::Get<services::Analytics>().NewDesignEvent("Menu:Open");
//   auto& ads = services::Install<services::FakeAdMediation>();
#include <memory>
#include <utility>

#include "engine/core/Runtime.h"

namespace engine::services {

template <class I>
struct ServiceSlot {
  std::unique_ptr<I> impl;
};

// The desktop implementation of interface I (defined with each interface).
template <class I>
std::unique_ptr<I> MakeDesktop();

// Makes sure services that need the frame get it (ad and native-service
// events are delivered at the start of each frame).
void EnsureServicePump();

template <class I>
I& Get() {
  auto& slot = RuntimeStatic<ServiceSlot<I>>();
  if (!slot.impl) {
    slot.impl = MakeDesktop<I>();
    EnsureServicePump();
  }
  return *slot.impl;
}

// Replaces the current implementation of Impl's interface with a new Impl.
template <class Impl, class... Args>
Impl& Install(Args&&... args) {
  auto impl = std::make_unique<Impl>(std::forward<Args>(args)...);
  Impl& ref = *impl;
  RuntimeStatic<ServiceSlot<typename Impl::Interface>>().impl = std::move(impl);
  EnsureServicePump();
  return ref;
}

}  // namespace engine::services
