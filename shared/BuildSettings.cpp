#include "shared/BuildSettings.h"

#include "engine/core/Runtime.h"

#if !defined(SR_KIT_SERVER_URL) || !defined(SR_STORE_PAGE_GOOGLE) || !defined(SR_STORE_PAGE_APPLE) || \
    !defined(SR_STORE_PAGE_APPLE_WEB) || !defined(SR_STORE_PAGE_AMAZON)
#error "the addresses are set by the build (shared/CMakeLists.txt)"
#endif

namespace VeltoInteractive::Shared::BuildSettings {
namespace {
struct ServerAddress {
  bool set = false;
  std::string url;
};

std::string WithTrailingSlash(std::string url) {
  if (!url.empty() && url.back() != '/') url.push_back('/');
  return url;
}
}  // namespace

const std::string& KitServerURL() {
  auto& address = engine::RuntimeStatic<ServerAddress>();
  if (!address.set) SetKitServerURL(SR_KIT_SERVER_URL);
  return address.url;
}

void SetKitServerURL(std::string url) {
  auto& address = engine::RuntimeStatic<ServerAddress>();
  address.set = true;
  address.url = WithTrailingSlash(std::move(url));
}

std::string_view GooglePlayAppPage() { return SR_STORE_PAGE_GOOGLE; }
std::string_view AppleAppLink() { return SR_STORE_PAGE_APPLE; }
std::string_view AppleAppPage() { return SR_STORE_PAGE_APPLE_WEB; }
std::string_view AmazonAppLink() { return SR_STORE_PAGE_AMAZON; }

}  // namespace VeltoInteractive::Shared::BuildSettings
