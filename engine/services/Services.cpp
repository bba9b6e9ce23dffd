/*
 * A runtime system relays the start of each frame to the installed services and shutdown to
 * analytics, reading the slots anew each time so that a replacement is picked up.
 */
#include "engine/services/Services.h"

#include "engine/core/RuntimeImpl.h"
#include "engine/services/AdMediation.h"
#include "engine/services/Analytics.h"
#include "engine/services/NativeServices.h"

namespace engine::services {

namespace {

class ServicePump : public RuntimeSystem {
 public:
  void EarlyFrame() override {
    // An empty slot is skipped; the pump never creates a service.
    if (auto& ads = RuntimeStatic<ServiceSlot<AdMediation>>().impl) ads->DispatchEvents();
    if (auto& native = RuntimeStatic<ServiceSlot<NativeServices>>().impl) native->DispatchEvents();
    if (auto& analytics = RuntimeStatic<ServiceSlot<Analytics>>().impl) analytics->DispatchEvents();
  }
  void Shutdown() override {
    if (auto& analytics = RuntimeStatic<ServiceSlot<Analytics>>().impl) analytics->Quit();
  }
};

}  // namespace

void EnsureServicePump() { Internals().System<ServicePump>(6); }

}  // namespace engine::services
