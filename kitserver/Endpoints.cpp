/*
 * Answers each form request by checking its signature, reading the storage and building JSON,
 * whose keys keep the order in which they are set. Four of the five replies start with
 * Authorise(), which ties the signature to one project; the creative list names several projects
 * and checks only that the signature is known. A request that cannot be served leaves by a thrown
 * Refusal carrying its text, so a returned Reply has status 200. Replies of one document go out as
 * JSON, those of two as plain text, one document a line.
 */
#include "kitserver/Endpoints.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "kitserver/Signature.h"

namespace kitserver {

using VeltoInteractive::EnumName;
using VeltoInteractive::EnumToInt;
using Json = nlohmann::ordered_json;

namespace {
constexpr const char* kJson = "application/json";
constexpr const char* kText = "text/plain; charset=utf-8";

// dump() without an indent writes no line break, and one inside a string is escaped, so the
// two-line replies can be split at their single "\n". An empty array gives {"Data":[]}.
std::string WrapData(Json array) {
  Json wrapper;
  wrapper["Data"] = std::move(array);
  return wrapper.dump();
}

Reply JsonReply(std::string body) { return Reply{200, kJson, std::move(body)}; }
Reply TextReply(std::string body) { return Reply{200, kText, std::move(body)}; }

// A local campaign, like a value outside the enumeration, falls through to Listed. With no default
// label, a compiler that checks switches can point out a campaign type added later.
PromotionQuery::Scope ScopeOf(CampaignType type) {
  switch (type) {
    case CampaignType::BrandCampaign:
      return PromotionQuery::Scope::Brand;
    case CampaignType::CategoryCampaign:
      return PromotionQuery::Scope::Category;
    case CampaignType::UniversalCampaign:
      return PromotionQuery::Scope::Universal;
    case CampaignType::LocalCampaign:
      break;
  }
  return PromotionQuery::Scope::Listed;
}
}  // namespace

Endpoints::Caller Endpoints::Authorise(const Form& form, bool onPlatform) {
  std::int32_t id = form.Int("ProjectId");
  Platforms platform = form.Enum<Platforms>("Platform");
  // Only a caller holding some project's signature learns whether the
  // project it names exists.
  const std::string* signature = form.Find("Signature");
  if (!signature || !storage.SignatureKnown(DigestOf(*signature)))
    throw Refusal{std::string(Replies::kInvalidSignature)};
  std::optional<ProjectSummary> project = storage.FindProject(id, platform);
  if (!project) throw Refusal{std::string(Replies::kProjectNotFound)};
  // Being known is not enough: the signature of project 5 sent with ProjectId 7 passes the first
  // check and stops here unless project 7 has the same digest.
  if (!SignatureMatches(*signature, project->signatureSha256)) throw Refusal{std::string(Replies::kInvalidSignature)};
  // Checked last, so that only a caller with the project's own signature is told where it is not
  // released.
  if (onPlatform && !project->releasedOnPlatform) throw Refusal{std::string(Replies::kNotOnPlatform)};
  return {*project, platform};
}

Reply Endpoints::FetchProject(const Form& form) {
  const ProjectSummary p = Authorise(form, true).project;
  Json record;
  record["TestAds"] = p.testAds;
  record["ShowAds"] = p.showAds;
  record["ShowCrossPromo"] = p.showCrossPromo;
  record["EnableLog"] = p.enableLog;
  record["CampaignType"] = EnumToInt(p.campaignType);
  record["CampaignOverride"] = EnumToInt(p.campaignOverride);
  return JsonReply(record.dump());
}

Reply Endpoints::FetchAdPlacements(const Form& form) {
  const Caller caller = Authorise(form, true);
  auto table = storage.Placements(caller.project.project, caller.platform);
  // A missing table is refused, while one that is present without rows is answered with an empty
  // array.
  if (!table) throw Refusal{std::string(Replies::kNoPlacements)};
  Json data = Json::array();
  for (const Placement& row : *table)
    data.push_back(
        {{"Placement", EnumName(row.placement)}, {"PlacementType", EnumName(row.placementType)}, {"Use", row.use}});
  return JsonReply(WrapData(std::move(data)));
}

Reply Endpoints::FetchServerAdIds(const Form& form) {
  // The platform serves only for the release check in Authorise(); the values are read by project
  // alone, and each row names its own platform.
  MediationValues values = storage.Mediation(Authorise(form, true).project.project);
  // Identifiers alone decide: without banners the first line is an empty array, but banners
  // without identifiers are refused.
  if (values.identifiers.empty()) throw Refusal{std::string(Replies::kNoData)};
  Json banners = Json::array();
  for (const BannerValues& b : values.banners)
    banners.push_back(
        {{"Platform", EnumName(b.platform)}, {"BannerSize", b.bannerSize}, {"BannerPosition", b.bannerPosition}});
  Json ids = Json::array();
  for (const Identifier& id : values.identifiers)
    ids.push_back({{"Platform", EnumName(id.platform)}, {"Network", id.network}, {"AdKey", id.adKey}});
  return TextReply(WrapData(std::move(banners)) + "\n" + WrapData(std::move(ids)));
}

Reply Endpoints::FetchCrossPromoProjects(const Form& form) {
  // No release check here: a project gets its promotions for a platform it is not released on.
  const auto [p, platform] = Authorise(form, false);
  PromotionQuery query;
  query.project = p.project;
  query.platform = platform;
  query.scope = ScopeOf(p.campaignType);
  query.brand = p.brand;
  query.category = p.category;
  std::vector<std::int32_t> projects = storage.Promotable(query);
  std::vector<PromoTextRecord> texts = storage.PromoTexts(projects);
  // Having nothing to promote is a valid answer. With projects in the list, one text is enough for
  // a reply, so the second line may cover fewer projects than the first.
  if (!projects.empty() && texts.empty()) throw Refusal{std::string(Replies::kNoPromoMessage)};
  Json ids = Json::array();
  for (std::int32_t project : projects) ids.push_back({{"Id", project}});
  Json promo = Json::array();
  for (const PromoTextRecord& t : texts) promo.push_back({{"Project", t.project}, {"PromoMessage", t.message}});
  return TextReply(WrapData(std::move(ids)) + "\n" + WrapData(std::move(promo)));
}

Reply Endpoints::FetchCrossPromoAdUrls(const Form& form) {
  const std::string* signature = form.Find("Signature");
  if (!signature || !storage.SignatureKnown(DigestOf(*signature)))
    throw Refusal{std::string(Replies::kInvalidSignature)};
  Platforms platform = form.Enum<Platforms>("Platform");
  std::int32_t count = form.Int("Count");
  // Checked before the loop, since the count sets how many fields are read and how long the
  // duplicate search below can grow.
  if (count < 0 || count > maxProjects) throw Refusal{"Invalid Request: Count is out of range"};
  std::vector<std::int32_t> projects;
  // Fields are numbered from 1 and repeats are dropped in the order asked: Count=3 with 7, 9, 7
  // gives {7, 9}. A count of 0 reads none.
  for (std::int32_t i = 1; i <= count; ++i) {
    std::int32_t project = form.Int("ProjectId" + std::to_string(i));
    if (std::find(projects.begin(), projects.end(), project) == projects.end()) projects.push_back(project);
  }
  Json data = Json::array();
  for (const CreativeRecord& c : storage.Creatives(projects, platform))
    data.push_back({{"Name", c.name},
                    {"Project", c.project},
                    {"AdType", EnumToInt(c.adType)},
                    {"FileLink", c.fileLink},
                    {"DownloadLink", c.downloadLink}});
  return JsonReply(WrapData(std::move(data)));
}

}  // namespace kitserver
