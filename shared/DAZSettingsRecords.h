#pragma once
// The records of the project settings: ad placements (as held and as the
// kit server sends them) and the link lists.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/Json.h"
#include "shared/Vocabulary.h"

namespace VeltoInteractive::DaviRozIda {

struct AdPlacements {
  bool Use = false;
  Shared::PlacementNames PlacementName = Shared::PlacementNames::MainMenu;
  Shared::PlacementTypes PlacementType = Shared::PlacementTypes::Network;

  AdPlacements() = default;
  AdPlacements(bool use, Shared::PlacementNames placementName, Shared::PlacementTypes placementType)
      : Use(use), PlacementName(placementName), PlacementType(placementType) {}

  void Fields(engine::FieldVisitor& v) {
    v("Use", Use);
    v("PlacementName", PlacementName);
    v("PlacementType", PlacementType);
  }
};

// A placement in the kit server's form: enumerator names and 0/1.
struct AdPlacementsServer {
  std::string Placement;
  std::string PlacementType;
  std::int32_t Use = 0;

  AdPlacementsServer() = default;
  AdPlacementsServer(std::string placement, std::string placementType, std::int32_t use)
      : Placement(std::move(placement)), PlacementType(std::move(placementType)), Use(use) {}

  // The placement it names; nullopt when a name is no enumerator name.
  std::optional<AdPlacements> ToAdPlacements() const {
    auto name = EnumFromName<Shared::PlacementNames>(Placement);
    auto type = EnumFromName<Shared::PlacementTypes>(PlacementType);
    if (!name || !type) return std::nullopt;
    return AdPlacements(Use != 0, *name, *type);
  }

  void Fields(engine::FieldVisitor& v) {
    v("Placement", Placement);
    v("PlacementType", PlacementType);
    v("Use", Use);
  }
};

struct MoreFunURL {
  std::string Platform;
  std::string Link;
  void Fields(engine::FieldVisitor& v) {
    v("Platform", Platform);
    v("Link", Link);
  }
};

struct SocialMediaURL {
  std::string SMName;
  std::string Link;
  void Fields(engine::FieldVisitor& v) {
    v("SMName", SMName);
    v("Link", Link);
  }
};

}  // namespace VeltoInteractive::DaviRozIda
