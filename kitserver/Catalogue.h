#pragma once
// The publisher's catalogue as one value: every project with its live
// switches, releases, placement tables, mediation values, cross-promotion
// choices and creatives. The storage holds it, `kitserver import` reads it
// from a JSON file and `kitserver export` writes it back in the same form.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/Vocabulary.h"

namespace kitserver {

using VeltoInteractive::DaroRorazarad::BannerSizes;
using VeltoInteractive::DaviRozIda::CampaignType;
using VeltoInteractive::Shared::AdTypes;
using VeltoInteractive::Shared::Brands;
using VeltoInteractive::Shared::PlacementNames;
using VeltoInteractive::Shared::PlacementTypes;
using VeltoInteractive::Shared::Platforms;
using VeltoInteractive::Shared::ProjectCategory;

using Sha256 = std::array<std::uint8_t, 32>;

struct Placement {
  PlacementNames placement;
  PlacementTypes placementType;
  std::int32_t use = 1;
};

// Banner values of one store, as the identifier fetch sends them.
struct BannerValues {
  Platforms platform;
  std::int32_t bannerSize;      // a BannerSizes value
  std::int32_t bannerPosition;  // 1 top, 2 bottom
};

// One mediation identifier of one store ("ISKey", "AdmobAppId", ...).
struct Identifier {
  Platforms platform;
  std::string network;
  std::string adKey;
};

// A creative file of a project; `fileLink` is "<project>/<file name>", the
// same relative path on the server and in the game's cache.
struct Creative {
  AdTypes adType;
  std::string fileLink;
};

// The largest creative file the game downloads for a format: a video's
// 64 MiB, an image's 8 MiB. Import refuses larger ones.
std::uintmax_t MaxCreativeBytes(AdTypes adType);

// A project's own values, those a request about it is answered from: its
// number, brand and category, its signature's digest and its live switches.
// The catalogue's Project and the storage's ProjectSummary both hold them.
struct ProjectSettings {
  std::int32_t project = 0;
  Brands brand = Brands::OsprinGames;
  ProjectCategory category = ProjectCategory::Arcade;
  Sha256 signatureSha256{};
  bool testAds = false;
  bool showAds = true;
  bool showCrossPromo = false;
  bool enableLog = false;
  CampaignType campaignType = CampaignType::LocalCampaign;
  CampaignType campaignOverride = CampaignType::LocalCampaign;
};

struct Project : ProjectSettings {
  std::string name;
  // The stores the project is released on, with the address opened when a
  // player taps one of its cross-promotion ads.
  std::map<Platforms, std::string> stores;
  std::map<Platforms, std::vector<Placement>> placements;
  std::vector<BannerValues> banners;
  std::vector<Identifier> identifiers;
  // Projects promoted under a local campaign.
  std::vector<std::int32_t> promotes;
  std::vector<std::string> promoTexts;
  std::vector<Creative> creatives;
  // The key the game signs its analytics batches with; empty: the project's
  // events are not taken. A secret: never logged, exported only when asked.
  std::string analyticsSecret;
};

struct Catalogue {
  std::vector<Project> projects;
};

// A catalogue file that cannot be used: `what()` names the file, the line and
// the field ("catalogue.json:12: Projects[0].Brand: ...").
class CatalogueError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Reads and checks a catalogue file. Creative paths are checked and their
// files must exist in `filesFolder`, resolved against the file's folder.
// Throws CatalogueError.
struct CatalogueFile {
  Catalogue catalogue;
  std::filesystem::path filesFolder;  // where the creative files are read from
};
CatalogueFile ReadCatalogueFile(const std::filesystem::path& file);

// The same checks on text (for tests and for the file reader); `name` is the
// file name used in error messages.
Catalogue ParseCatalogue(const std::string& text, const std::string& name);

// The catalogue in the file form read above (four-space indent); a
// non-empty `filesFolder` is written as its "Files" folder. The analytics
// secrets are written only `withSecrets`.
std::string CatalogueToJson(const Catalogue& catalogue, const std::filesystem::path& filesFolder = {},
                            bool withSecrets = false);

// Copies every creative of the catalogue from `from` to `to`, keeping the
// relative paths; each file is replaced by renaming, never rewritten in
// place (the server maps the files it sends). Throws CatalogueError when a
// file cannot be copied.
void CopyCreativeFiles(const Catalogue& catalogue, const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace kitserver
