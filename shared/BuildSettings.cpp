/*
 * Supplies the build's addresses and keys, two of which can be replaced at run time. The server
 * and region addresses are filled from their macros on first read, unless a setter has run before;
 * the rest are returned straight from the macros. The setters also store the default, so it gets
 * the same treatment as a replacement.
 */
#include "shared/BuildSettings.h"

#include "engine/core/Runtime.h"

#if !defined(SR_KIT_SERVER_URL) || !defined(SR_STORE_PAGE_GOOGLE) || !defined(SR_STORE_PAGE_APPLE) || \
    !defined(SR_STORE_PAGE_APPLE_WEB) || !defined(SR_STORE_PAGE_AMAZON)
#error "the addresses are set by the build (shared/CMakeLists.txt)"
#endif
#if !defined(SR_REGION_URL) || !defined(SR_PRIVACY_PAGE_ZAZURIDAVUZ) || !defined(SR_PRIVACY_PAGE_BRINDLESTUDIO) || \
    !defined(SR_PRIVACY_PAGE_TAVEMARK) || !defined(SR_PRIVACY_PAGE_OSPRINGAMES) || !defined(SR_ATTRIBUTION_KEY)
#error "the consent addresses and the attribution key are set by the build (shared/CMakeLists.txt)"
#endif

namespace VeltoInteractive::Shared::BuildSettings {
namespace {
// The flag, not an empty url, marks the address as unset, so an address deliberately set to empty
// is not overwritten by the default.
struct ServerAddress {
  bool set = false;
  std::string url;
};

// RuntimeStatic finds its object by type alone, so this needs a type of its own despite having the
// same members as ServerAddress.
struct RegionAddress {
  bool set = false;
  std::string url;
};

// "host" becomes "host/", while "host/" and an empty text stay as they are.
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

const std::string& RegionURL() {
  auto& address = engine::RuntimeStatic<RegionAddress>();
  if (!address.set) SetRegionURL(SR_REGION_URL);
  return address.url;
}

void SetRegionURL(std::string url) {
  auto& address = engine::RuntimeStatic<RegionAddress>();
  address.set = true;
  // Kept exactly as given, with no slash added, unlike the server address.
  address.url = std::move(url);
}

std::string_view PrivacyPolicyPage(Brands brand) {
  switch (brand) {
    case Brands::ZazuriDavuz:
      return SR_PRIVACY_PAGE_ZAZURIDAVUZ;
    case Brands::BrindleStudio:
      return SR_PRIVACY_PAGE_BRINDLESTUDIO;
    case Brands::Tavemark:
      return SR_PRIVACY_PAGE_TAVEMARK;
    case Brands::OsprinGames:
      return SR_PRIVACY_PAGE_OSPRINGAMES;
  }
  return {};
}

std::string_view AttributionKey() { return SR_ATTRIBUTION_KEY; }

}  // namespace VeltoInteractive::Shared::BuildSettings
