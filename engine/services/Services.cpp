#include "engine/services/Services.h"

#include "engine/core/RuntimeImpl.h"
#include "engine/services/AdMediation.h"

namespace engine::services {

namespace {

class ServicePump : public RuntimeSystem {
 public:
  void EarlyFrame() override {
    if (auto& ads = RuntimeStatic<ServiceSlot<AdMediation>>().impl) ads->DispatchEvents();
  }
};

}  // namespace

void EnsureServicePump() { Internals().System<ServicePump>(6); }

}  // namespace engine::services
