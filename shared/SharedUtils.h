#pragma once
// The toolbox shared by the game kit, the mediation layer and the
// cross-promotion system: the project's identity, the prefixed log lines,
// error checks of kit-server replies, consent, store pages and
// the local project-sync record.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "shared/SyncRecords.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::Shared {

class SharedUtils {
 public:
  SharedUtils() {}

  enum class SyncTypes : std::int32_t {
    Project = 0,
    Icon = 1,
    Interstitial = 2,
    Placements = 3,
    IdFetch = 4,
    NetworkData = 5,
    Video = 6,
    CPId = 7,
    InterstitialVideo = 8,
  };

  // Shared data, one set per runtime, filled from the project settings.
  static std::int32_t& ProjectID();    // -1: not created on the kit server
  static std::string& Signature();     // ""
  static bool& EnableLogs();           // false: every log operation is silent
  static bool& TestAds();              // false
  static Brands& Brand();              // OsprinGames
  static Platforms& Platform();        // Google
  static ProjectCategory& Category();  // Arcade

  static void ShowMessage_EM(std::string_view message);
  static void ShowWarning_EM(std::string_view message);
  static void ShowError_EM(std::string_view message);
  static void ShowMessage_DAZ(std::string_view message);
  static void ShowWarning_DAZ(std::string_view message);
  static void ShowError_DAZ(std::string_view message);

  // A kit-server reply that contains "failed", "sorry", "invalid" or
  // "mismatch" in any letter case is an error; with ignore set, "failed" is
  // not counted.
  static bool HasError_EM(std::string_view query);
  static bool HasError_DAZ(std::string_view query, bool ignore);

  // A user signature is between 35 and 55 characters long.
  static bool IsSignatureLengthValid(std::string_view signature) {
    return signature.size() >= 35 && signature.size() <= 55;
  }

  static std::int32_t GetProjectId();
  static Platforms GetCurrentPlatform();
  // Portrait for a portrait or upside-down screen, Landscape for any other.
  static Orientation GameOrientation();
  static bool GDPRConsent();

  // Opens the app's page in the store of the current platform (none for UDP).
  static void OpenAppURL(std::string_view appID);

  static std::string GetSavePath();
  // The sync record, read afresh; nullopt when there is none.
  static std::optional<ProjectMeta> GetMeta();
  // Whether the record lists that item for the platform; the entry's own
  // IsSynced flag is not consulted.
  static bool IsSynced(SyncTypes syncType, std::string_view platform, bool isInterstitial);
};

}  // namespace VeltoInteractive::Shared

namespace VeltoInteractive {
template <>
std::span<const EnumMember<Shared::SharedUtils::SyncTypes>> EnumTable<Shared::SharedUtils::SyncTypes>::Members();
}  // namespace VeltoInteractive
