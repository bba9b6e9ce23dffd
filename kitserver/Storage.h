#pragma once
// Where the kit server keeps its catalogue. The endpoints and the admin
// commands see only this interface; SQLite is one backend of it.
// Every method may be called from several request threads at once.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kitserver/Catalogue.h"

namespace kitserver {

// A project as the request endpoints need it.
struct ProjectSummary {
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
  bool releasedOnPlatform = false;  // on the platform it was looked up with
};

struct MediationValues {
  std::vector<BannerValues> banners;
  std::vector<Identifier> identifiers;
};

// Which projects a project may promote on one store: always others than
// itself, released on `platform`.
struct PromotionQuery {
  enum class Scope { Listed, Brand, Category, Universal };
  std::int32_t project = 0;
  Platforms platform = Platforms::Google;
  Scope scope = Scope::Listed;
  Brands brand = Brands::OsprinGames;
  ProjectCategory category = ProjectCategory::Arcade;
};

struct PromoTextRecord {
  std::int32_t project;
  std::string message;
};

struct CreativeRecord {
  std::string name;
  std::int32_t project;
  AdTypes adType;
  std::string fileLink;
  std::string downloadLink;
};

class StorageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Storage {
 public:
  virtual ~Storage() = default;

  // A number that grows whenever the stored data may have changed since the
  // last call, whether this process or another one writing the same store
  // changed it: an answer computed at one version is stale at a later one.
  virtual std::uint64_t Version() = 0;

  virtual std::optional<ProjectSummary> FindProject(std::int32_t project, Platforms platform) = 0;
  // True when some project carries a signature with this digest.
  virtual bool SignatureKnown(const Sha256& digest) = 0;
  // The placement table of one release, in its order; nullopt when the
  // release has none.
  virtual std::optional<std::vector<Placement>> Placements(std::int32_t project, Platforms platform) = 0;
  // Banner values and identifiers of every store of the project.
  virtual MediationValues Mediation(std::int32_t project) = 0;
  // Project numbers in ascending order.
  virtual std::vector<std::int32_t> Promotable(const PromotionQuery& query) = 0;
  // Promo texts of those projects, grouped by project in the given order.
  virtual std::vector<PromoTextRecord> PromoTexts(std::span<const std::int32_t> projects) = 0;
  // Creatives of those projects released on `platform`, grouped by project
  // in the given order, each project's in catalogue order.
  virtual std::vector<CreativeRecord> Creatives(std::span<const std::int32_t> projects, Platforms platform) = 0;

  // Replaces everything with `catalogue` at once: readers see the old or
  // the new catalogue, never a mixture.
  virtual void ReplaceCatalogue(const Catalogue& catalogue) = 0;
  virtual Catalogue ReadCatalogue() = 0;

  // Small named values of the server itself (the creatives folder).
  virtual std::optional<std::string> Setting(const std::string& key) = 0;
  virtual void SetSetting(const std::string& key, const std::string& value) = 0;
};

}  // namespace kitserver
