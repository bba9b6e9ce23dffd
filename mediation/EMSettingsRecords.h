#pragma once
// Records of the mediation identifier fetch: the raw identifiers per store,
// the server's banner and identifier entries, and mediation keys.
#include <cstdint>
#include <string>

#include "engine/core/Json.h"

namespace VeltoInteractive::DaroRorazarad {

struct AdIds {
  std::string ISKey;  // mediation key
  std::string AdmobAppId;
  std::string FBAppId;
  std::string GAGameKey;
  std::string GASecretKey;
  std::string FPGameId;
  std::string FPAPIKey;

  AdIds() = default;
  AdIds(std::string iSKey, std::string admobAppId, std::string fBAppId, std::string gAGameKey,
        std::string gASecretKey, std::string fPGameId, std::string fPAPIKey)
      : ISKey(std::move(iSKey)),
        AdmobAppId(std::move(admobAppId)),
        FBAppId(std::move(fBAppId)),
        GAGameKey(std::move(gAGameKey)),
        GASecretKey(std::move(gASecretKey)),
        FPGameId(std::move(fPGameId)),
        FPAPIKey(std::move(fPAPIKey)) {}

  void Fields(engine::FieldVisitor& v) {
    v("ISKey", ISKey);
    v("AdmobAppId", AdmobAppId);
    v("FBAppId", FBAppId);
    v("GAGameKey", GAGameKey);
    v("GASecretKey", GASecretKey);
    v("FPGameId", FPGameId);
    v("FPAPIKey", FPAPIKey);
  }
};

// One store's banner values; size is a BannerSizes number, position 1 top, 2 bottom.
struct BannerData {
  std::string Platform;
  std::int32_t BannerSize = 0;
  std::int32_t BannerPosition = 0;

  void Fields(engine::FieldVisitor& v) {
    v("Platform", Platform);
    v("BannerSize", BannerSize);
    v("BannerPosition", BannerPosition);
  }
};

// One identifier of one store: Network names an AdIds field.
struct AdIdData {
  std::string Platform;
  std::string Network;
  std::string AdKey;

  void Fields(engine::FieldVisitor& v) {
    v("Platform", Platform);
    v("Network", Network);
    v("AdKey", AdKey);
  }
};

}  // namespace VeltoInteractive::DaroRorazarad

namespace VeltoInteractive::Shared {

struct MediationData {
  std::string MediationKey;
  std::string Platform;  // "Google", "Amazon" or "Apple"

  MediationData() = default;
  MediationData(std::string mediationKey, std::string platform)
      : MediationKey(std::move(mediationKey)), Platform(std::move(platform)) {}

  void Fields(engine::FieldVisitor& v) {
    v("MediationKey", MediationKey);
    v("Platform", Platform);
  }
};

}  // namespace VeltoInteractive::Shared
