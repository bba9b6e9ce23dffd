#include "engine/services/NativeServices.h"

#include "engine/services/FakeNativeServices.h"
#include "engine/services/Services.h"

namespace engine::services {

// Until the desktop version lands, the recording one keeps the game running.
template <>
std::unique_ptr<NativeServices> MakeDesktop<NativeServices>() {
  return std::make_unique<FakeNativeServices>();
}

}  // namespace engine::services
