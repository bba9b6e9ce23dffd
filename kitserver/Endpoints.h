#pragma once
// The replies of the five form endpoints the game posts to, computed from the
// request's form and the storage. No HTTP here: KitServer routes requests to
// these and writes the replies out.
#include <string>
#include <utility>
#include <vector>

#include "kitserver/Form.h"
#include "kitserver/Storage.h"

namespace kitserver {

struct Reply {
  int status = 200;
  std::string contentType;
  std::string body;
  // Header fields besides the content type and length.
  std::vector<std::pair<std::string, std::string>> headers = {};
};

// Form paths, relative to the server's base address.
namespace Paths {
inline constexpr const char* kFetchProject = "/daz/fetchproject.php";
inline constexpr const char* kFetchAdPlacements = "/daz/fetchadplacements.php";
inline constexpr const char* kFetchServerAdIds = "/em/fetchServerAdIds.php";
inline constexpr const char* kFetchCrossPromoProjects = "/veltoads/scripts/fetchcpproject.php";
inline constexpr const char* kFetchCrossPromoAdUrls = "/veltoads/scripts/fetchcpadurl.php";
inline constexpr const char* kCreatives = "/veltoads/ads/";
}  // namespace Paths

class Endpoints {
 public:
  // `projectLimit` bounds the "Count" of a creative list request.
  Endpoints(Storage& store, int projectLimit) : storage(store), maxProjects(projectLimit) {}

  // The project's live switches and campaign values as one JSON object.
  Reply FetchProject(const Form& form);
  // {"Data":[{"Placement","PlacementType","Use"}...]} of one release.
  Reply FetchAdPlacements(const Form& form);
  // Two lines: banner values, then identifiers, of every store of the project.
  Reply FetchServerAdIds(const Form& form);
  // Two lines: the projects this project promotes ({"Id"}), then their promo texts.
  Reply FetchCrossPromoProjects(const Form& form);
  // The creative records of the projects "ProjectId1" ... "ProjectId<Count>".
  Reply FetchCrossPromoAdUrls(const Form& form);

 private:
  struct Caller {
    ProjectSummary project;
    Platforms platform;
  };
  // The project named by "ProjectId" after its "Signature" has been checked,
  // and the store named by "Platform"; with `onPlatform`, the project must
  // be released there. Throws Refusal.
  Caller Authorise(const Form& form, bool onPlatform);

  Storage& storage;
  int maxProjects;
};

}  // namespace kitserver
