#pragma once
// The kit server's cross-promotion records (field names are the JSON keys)
// and the catalogue entry built from them, one per promoted project.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Json.h"

namespace VeltoInteractive::VeltoAds {

// One promotable project.
struct CrossPromoId {
  std::int32_t Project = 0;
  void Fields(engine::FieldVisitor& v) { v("Project", Project); }
};

// One promotional sentence of a project; a project may have several.
struct PromoText {
  std::int32_t Project = 0;
  std::string PromoMessage;
  void Fields(engine::FieldVisitor& v) {
    v("Project", Project);
    v("PromoMessage", PromoMessage);
  }
};

// One creative file of a project.
struct CrossPromoURL {
  std::string Name;  // the game's display name
  std::int32_t Project = 0;
  std::int32_t AdType = 0;   // an AdTypes value
  std::string FileLink;      // "<project>/<file>", under the creatives address and the data folder alike
  std::string DownloadLink;  // the store address opened on a tap
  void Fields(engine::FieldVisitor& v) {
    v("Name", Name);
    v("Project", Project);
    v("AdType", AdType);
    v("FileLink", FileLink);
    v("DownloadLink", DownloadLink);
  }
};

// A project of the catalogue. Empty optionals are the fields the server sent
// nothing for; the counters are rotation positions in the file lists.
struct AdData {
  std::int32_t project = 0;
  std::optional<std::vector<std::string>> promoMessage;
  std::optional<std::string> name;
  std::optional<std::string> iconFileLink;
  std::int32_t interstitialFileCounter = -1;
  std::optional<std::vector<std::string>> interstitialFileLink;
  std::int32_t videoFileCounter = -1;
  std::optional<std::vector<std::string>> videoFileLink;
  std::int32_t interstitialVideoCounter = -1;
  std::optional<std::vector<std::string>> interstitialVideoLink;
  std::optional<std::string> downloadLink;
};

}  // namespace VeltoInteractive::VeltoAds
