// The cross-promotion project list (the promoted projects, then their promo
// texts), as the cross-promotion layer reads it and asks for the creatives.
#include "crosspromo/VeltoAds.h"
#include "fuzz/FuzzSupport.h"
#include "shared/SharedUtils.h"

namespace {
// The kit server's creative list for projects 2 and 3, so that a readable
// project list goes on to build the catalogue.
constexpr const char* kCreatives =
    R"({"Data":[{"Name":"Turbo Tumble","Project":2,"AdType":1,"FileLink":"2/icon.png",)"
    R"("DownloadLink":"https://play.google.com/store/apps/details?id=com.zazuridavuz.turbotumble"},)"
    R"({"Name":"Turbo Tumble","Project":2,"AdType":2,"FileLink":"2/full-1.jpg",)"
    R"("DownloadLink":"https://play.google.com/store/apps/details?id=com.zazuridavuz.turbotumble"},)"
    R"({"Name":"Pixel Pirates","Project":3,"AdType":4,"FileLink":"3/clip.mp4",)"
    R"("DownloadLink":"https://play.google.com/store/apps/details?id=com.brindlestudio.pixelpirates"}]})";
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = (fuzz::QuietLogs(), true);
  (void)quiet;
  auto& server = fuzz::ReplyServer::Get();
  server.Answer("/veltoads/scripts/fetchcpproject.php", fuzz::Text(data, size));
  server.Answer("/veltoads/scripts/fetchcpadurl.php", kCreatives);
  auto rt = fuzz::NewRuntime();
  VeltoInteractive::Shared::SharedUtils::ProjectID() = 1;
  VeltoInteractive::Shared::SharedUtils::Signature() = "fuzz";
  auto* ads = fuzz::Idle<VeltoAds>("DaroRorazarad");
  fuzz::RunToEnd(*rt, ads->StartCoroutine(ads->FetchProjectsMeta()));
  // A list that was read goes on to the creative request.
  if (ads->projects) fuzz::RunUntil(*rt, [&] { return ads->isInitialized; });
  return 0;
}
