#include "kit/DAZ_Initializer.h"

#include <vector>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/net/WebRequest.h"
#include "mediation/DaroRorazarad.h"
#include "shared/BuildSettings.h"
#include "shared/DAZSettings.h"
#include "shared/JsonHelper.h"
#include "shared/SharedUtils.h"

namespace VeltoInteractive::DaviRozIda {

SR_COMPONENT(DAZ_Initializer);

namespace {

using Shared::SharedUtils;
using Result = engine::WebRequest::Result;

struct KitServerFailureSaid {
  bool said = false;
};

constexpr const char* Unassigned = "Project Id hasn't been assigned. Please sync this project !";

// " for Project ID: 12 - Platform: UDP"
std::string ProjectAndPlatform() {
  return " for Project ID: " + std::to_string(DAZSettings::GetProjectID()) +
         " - Platform: " + EnumName(DAZSettings::GetPlatform());
}

engine::WWWForm IdentityForm(bool withVersion) {
  engine::WWWForm form;
  form.AddField("ProjectId", DAZSettings::GetProjectID());
  form.AddField("Signature", DAZSettings::GetSignature());
  if (withVersion) form.AddField("Version", engine::Application::version());
  form.AddField("Platform", EnumName(DAZSettings::GetPlatform()));
  return form;
}

std::optional<DAZ_Initializer::DAZVariables> ReadProjectRecord(const std::string& body) {
  auto json = engine::ParseJson(body);
  if (!json || !json->is_object()) return std::nullopt;
  DAZ_Initializer::DAZVariables record;
  engine::FieldVisitor reader(engine::FieldVisitor::Mode::Read, *json);
  record.Fields(reader);
  if (!reader.Errors().empty()) return std::nullopt;
  return record;
}

std::optional<std::vector<AdPlacements>> ReadPlacements(const std::string& body) {
  auto table = JsonHelper::FromJson<AdPlacementsServer>(body);
  if (!table) return std::nullopt;
  std::vector<AdPlacements> placements;
  placements.reserve(table->size());
  for (const AdPlacementsServer& entry : *table) {
    auto placement = entry.ToAdPlacements();
    if (!placement) return std::nullopt;
    placements.push_back(*placement);
  }
  return placements;
}
}  // namespace

void DAZ_Initializer::Start() {
  DAZSettings::OverrideSharedData();
  StartCoroutine(FetchProjectData());
}

engine::Routine DAZ_Initializer::FetchProjectData() {
  if (DAZSettings::GetProjectID() == -1) {
    SharedUtils::ShowError_DAZ(Unassigned);
    co_return;
  }
  auto request =
      engine::WebRequest::Post(Shared::BuildSettings::KitServerURL() + "daz/fetchproject.php", IdentityForm(true));
  request->SendWebRequest();
  co_await engine::WaitFor(*request);

  if (request->result() != Result::Success) {
    SharedUtils::ShowError_DAZ(request->error());
    // Said once a run, not at every return to the main scene.
    if (bool& said = engine::RuntimeStatic<KitServerFailureSaid>().said; !said) {
      said = true;
      engine::Debug::LogWarning(std::string(request->result() == Result::ConnectionError
                                                ? "The kit server cannot be reached ("
                                                : "The kit server answered with an error (") +
                                request->error() + "): the game plays on its shipped settings.");
    }
  } else if (SharedUtils::HasError_DAZ(request->text(), false)) {
    SharedUtils::ShowError_DAZ("Project record not synced to server" + ProjectAndPlatform());
  } else if (auto record = ReadProjectRecord(request->text())) {
    DAZSettings::OverrideProjectSettings(record->TestAds, record->ShowAds, record->ShowCrossPromo, record->EnableLog,
                                         static_cast<DAZSettings::CampaignTypes>(record->CampaignType),
                                         static_cast<DAZSettings::CampaignTypes>(record->CampaignOverride));
    SharedUtils::ShowMessage_DAZ("Project record fetched from server" + ProjectAndPlatform());
    DAZSettings::OverrideSharedData();
    StartCoroutine(FetchProjectPlacements());
    if (::DaroRorazarad* wrapper = ::DaroRorazarad::Instance()) wrapper->Initialize();
  } else {
    engine::Debug::LogError("The project record from the server cannot be read" + ProjectAndPlatform());
  }
  request->Dispose();
}

engine::Routine DAZ_Initializer::FetchProjectPlacements() {
  if (DAZSettings::GetProjectID() == -1) {
    SharedUtils::ShowError_DAZ(Unassigned);
    co_return;
  }
  auto request = engine::WebRequest::Post(Shared::BuildSettings::KitServerURL() + "daz/fetchadplacements.php",
                                          IdentityForm(false));
  request->SendWebRequest();
  co_await engine::WaitFor(*request);

  if (request->result() != Result::Success) {
    SharedUtils::ShowError_DAZ(request->error());
  } else if (SharedUtils::HasError_DAZ(request->text(), true)) {
    SharedUtils::ShowError_DAZ("Project ad placements were not synced to server" + ProjectAndPlatform());
  } else if (auto placements = ReadPlacements(request->text())) {
    DAZSettings::OverridePlacements(std::move(*placements));
    SharedUtils::ShowMessage_DAZ("Project ad placements fetched from server" + ProjectAndPlatform());
  } else {
    engine::Debug::LogError("The ad placements from the server cannot be read" + ProjectAndPlatform());
  }
  request->Dispose();
}

}  // namespace VeltoInteractive::DaviRozIda
