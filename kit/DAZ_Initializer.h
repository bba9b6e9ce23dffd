#pragma once
// The start-up sync with the kit server: fetches this project's live switches
// and its ad-placement table, applies both over the shipped settings in
// memory, and once the switches are applied starts the mediation wrapper.
#include <cstdint>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Json.h"

namespace VeltoInteractive::DaviRozIda {

class DAZ_Initializer : public engine::Behaviour {
 public:
  SR_COMPONENT_BODY();

  // The project record as the kit server sends it.
  struct DAZVariables {
    bool TestAds = false;
    bool ShowAds = true;
    bool ShowCrossPromo = false;
    bool EnableLog = false;
    std::int32_t CampaignType = 0;
    std::int32_t CampaignOverride = 0;

    void Fields(engine::FieldVisitor& v) {
      v("TestAds", TestAds);
      v("ShowAds", ShowAds);
      v("ShowCrossPromo", ShowCrossPromo);
      v("EnableLog", EnableLog);
      v("CampaignType", CampaignType);
      v("CampaignOverride", CampaignOverride);
    }
  };

  // One entry of the server's per-placement network lists.
  struct NetworkServerDataFetch {
    std::string Placement;
    std::string IterationType;
    std::int32_t Adtype = 0;
    std::int32_t SortIndex = 0;
    std::string Network;
    std::int32_t NetworkListId = 0;

    void Fields(engine::FieldVisitor& v) {
      v("Placement", Placement);
      v("IterationType", IterationType);
      v("Adtype", Adtype);
      v("SortIndex", SortIndex);
      v("Network", Network);
      v("NetworkListId", NetworkListId);
    }
  };

  void Start() override;
  engine::Routine FetchProjectData();
  engine::Routine FetchProjectPlacements();
};

}  // namespace VeltoInteractive::DaviRozIda
