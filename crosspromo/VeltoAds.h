#pragma once
// The cross-promotion system: it fetches from the kit server the sibling
// games this game may promote and their creative files, builds a catalogue
// with one rotation list per ad format, keeps the creatives in a cache in the
// data folder for a week, and keeps one ad of every enabled format prepared.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "crosspromo/VeltoAdsRecords.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "engine/core/Scene.h"
#include "engine/media/Texture.h"
#include "mediation/DaroRorazarad.h"
#include "shared/Vocabulary.h"

class VeltoAdsIcon;
class VeltoAdsBanner;
class VeltoAdsInterstitial;
class VeltoAdsInterstitialVideo;
class VeltoAdsNative;
class VeltoAdsNativeVideo;
class VeltoAdsVideo;

class VeltoAds : public engine::Behaviour, public VeltoInteractive::DaroRorazarad::ICrossPromoAds {
 public:
  SR_COMPONENT_BODY();
  using AdTypes = VeltoInteractive::Shared::AdTypes;
  using AdData = VeltoInteractive::VeltoAds::AdData;
  using PromoText = VeltoInteractive::VeltoAds::PromoText;
  using CrossPromoURL = VeltoInteractive::VeltoAds::CrossPromoURL;

  // Position of the current ad within each format's index list.
  std::int32_t currentIcon = -1;
  std::int32_t currentBanner = -1;
  std::int32_t currentInterstitial = -1;
  std::int32_t currentInterstitialVideo = -1;
  std::int32_t currentVideo = -1;
  std::int32_t currentNative = -1;
  std::int32_t currentNativeVideo = -1;
  // The last seed a list was shuffled with; every shuffle adds 1 first.
  std::int32_t seedValue = -1;
  // The current ad's files of the format are all on the device.
  bool isIconAdReady = false;
  bool isBannerAdReady = false;
  bool isInterstitialAdReady = false;
  bool isInterstitialVideoAdReady = false;
  bool isVideoAdReady = false;
  bool isNativeAdReady = false;
  bool isNativeVideoAdReady = false;
  // Positions in adData of the projects that can serve each format.
  std::vector<std::int32_t> IconAds;
  std::vector<std::int32_t> BannerAds;
  std::vector<std::int32_t> InterstitialAds;
  std::vector<std::int32_t> InterstitialVideoAds;
  std::vector<std::int32_t> VideoAds;
  std::vector<std::int32_t> NativeAds;
  std::vector<std::int32_t> NativeVideoAds;
  // Project numbers of the catalogue in server order; empty until listed.
  std::optional<std::vector<std::int32_t>> projects;
  std::vector<AdData> adData;
  // Images decoded for the views on display.
  engine::Ref<engine::Texture2D> icon;
  engine::Ref<engine::Texture2D> bannerIcon;
  engine::Ref<engine::Texture2D> interstitialIcon;
  engine::Ref<engine::Texture2D> interstitialAdImage;
  engine::Ref<engine::Texture2D> nativeIcon;
  engine::Ref<engine::Texture2D> nativeAdImage;
  // The layouts of the seven formats, for the screen's orientation.
  engine::Ref<engine::GameObject> IconAdPrefab;
  engine::Ref<engine::GameObject> BannerAdPrefab;
  engine::Ref<engine::GameObject> InterstitialAdPrefab;
  engine::Ref<engine::GameObject> InterstitialVideoAdPrefab;
  engine::Ref<engine::GameObject> NativeAdPrefab;
  engine::Ref<engine::GameObject> NativeVideoAdPrefab;
  engine::Ref<engine::GameObject> VideoAdPrefab;
  // The view last made from each layout.
  engine::Ref<VeltoAdsIcon> iconAdPrefab;
  engine::Ref<VeltoAdsBanner> bannerAdPrefab;
  engine::Ref<VeltoAdsInterstitial> interstitialAdPrefab;
  engine::Ref<VeltoAdsInterstitialVideo> interstitialVideoAdPrefab;
  engine::Ref<VeltoAdsNative> nativeAdPrefab;
  engine::Ref<VeltoAdsNativeVideo> nativeVideoAdPrefab;
  engine::Ref<VeltoAdsVideo> videoPrefab;
  bool isInitialized = false;
  // Files of the current request of each format that are on the device.
  std::int32_t iconFilesCounter = 0;
  std::int32_t bannerFilesCounter = 0;
  std::int32_t interstitialFilesCounter = 0;
  std::int32_t interstitialVideoFilesCounter = 0;
  std::int32_t videoFilesCounter = 0;
  std::int32_t nativeFilesCounter = 0;
  std::int32_t nativeVideoFilesCounter = 0;

  // The wall clock the cache's age is measured against.
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  // A creative download fails once no byte of it has come for this long.
  float downloadStallSeconds = 15.0f;

  // Raised once the catalogue holds at least one project.
  static engine::Event<>& OnAdsInitialized();
  static engine::Event<>& OnAdsInitializeFailed();
  // Raised when an ad of the video format has become ready.
  static engine::Event<>& OnVideoAdReady();
  // Raised when an ad of any format has become ready, after OnVideoAdReady.
  static engine::Event<AdTypes>& OnAdReady();
  // Raised when a view has been filled with an ad (a native video counts as
  // native), before the format's next ad is requested.
  static engine::Event<AdTypes>& OnAdDisplayed();

  // Starts the catalogue fetch; does nothing once the catalogue exists.
  void Initialize() override;
  bool IsInitialized() const override { return isInitialized; }
  bool IsInterstitialAdReady() const override { return isInterstitialAdReady; }
  bool IsInterstitialVideoAdReady() const override { return isInterstitialVideoAdReady; }
  bool IsNativeAdReady() const override { return isNativeAdReady; }
  bool IsNativeVideoAdReady() const override { return isNativeVideoAdReady; }
  void CacheAdPrefabs();
  engine::Routine FetchProjectsMeta();
  engine::Routine ConfigureBaseAds(std::vector<std::int32_t> numbers, std::vector<PromoText> promoTxt);
  // The FileLink of every record of the project and kind, in reply order.
  static std::vector<std::string> GetLinks(std::int32_t project, std::int32_t adType,
                                           const std::vector<CrossPromoURL>& url);
  // The project's sentences in reply order; empty when it has none.
  static std::optional<std::vector<std::string>> GetPromoMessages(std::int32_t project,
                                                                  const std::vector<PromoText>& promoText);
  void ShuffleAdCounters();
  // Deletes the cache folders of projects that left the catalogue; only those
  // the cache made itself, so that a folder of the player's with a number for
  // a name stays.
  void CleanExtraAds();
  // Makes the project's cache folder, recorded as one of the cache's own;
  // false when the data folder takes no writes.
  bool CreateProjectFolder(std::int32_t project);
  void OnSceneChanged(const engine::SceneChange& change);

  // Prepare the next ad of a format.
  void RequestIconAd();
  void RequestInterstitialAd();
  void RequestNativeAd();
  void RequestVideoAd();
  void RequestBanneAd();
  void RequestInterstitialVideoAd();
  void RequestNativeVideoAd();
  void AdRequestHandler(AdTypes adType);
  void SetNextAdCounter(AdTypes adType);
  engine::Routine AdDownloadHandler(std::string downloadURL, std::string saveURL, AdTypes adType,
                                    std::int32_t totalFiles);
  void AdRequestCompleted(AdTypes adType, std::int32_t TotalFiles);
  // Show the prepared ad of a format in its view and prepare the next one.
  // Nothing is shown while the format is switched off or not ready, or when
  // a prepared file has gone from the cache.
  void ShowIconAd() override;
  void ShowBannerAd() override;
  void ShowInterstitialAd() override;
  void ShowNativeAd() override;
  void ShowNativeAdWithPosition(float PosX, float PosY) override;
  void ShowInterstitialVideoAd() override;
  // When the video is not ready yet, it is shown once it becomes ready
  // (unless the player leaves the menu or the video is hidden first).
  void ShowVideoAd() override;
  void ShowVideoWithPosition(float PosX, float PosY) override;
  void ShowNativeVideoAd() override;
  // Removes every view of the format and frees its images; the prepared ad
  // stays prepared. A video waiting to be shown once ready is not shown.
  void DestroyAd(AdTypes adType) override;
  // The catalogue or creative files being fetched, or files being written
  // to the cache.
  bool FetchesInFlight() const { return catalogueFetches > 0 || !downloads.empty(); }

  // A cached file is fresh for a week; an old one the server tagged is
  // revalidated, and kept for another week when unchanged.
  static bool IsFileFresh(double hours);
  static bool FileExists(const std::string& path);
  // One of the sentences of the project at that position, at random; empty
  // when it has none.
  std::string GetPromoText(std::int32_t adIndex);

 private:
  struct Format {
    std::int32_t* position;
    std::vector<std::int32_t>* list;
    bool* ready;
    std::int32_t* filesCounter;
  };
  // A creative file being fetched, by save path: its size cap and the
  // formats (with their file counts) that count it once it is in place.
  struct Download {
    std::size_t maxBytes;
    std::vector<std::pair<AdTypes, std::int32_t>> waiting;
    bool running = false;  // else queued for the budget
  };
  std::unordered_map<std::string, Download> downloads;
  int catalogueFetches = 0;  // the two catalogue routines under way
  // A download holds up to its cap in memory: those that would take the
  // running ones past a budget wait here, in request order.
  struct QueuedDownload {
    std::string downloadURL, saveURL;
    AdTypes adType;
    std::int32_t totalFiles;
    std::size_t maxBytes;
  };
  std::size_t downloadBytesInUse = 0;
  std::deque<QueuedDownload> queuedDownloads;
  void StartDownload(QueuedDownload download);
  void StartQueuedDownloads();
  // Gives a download's share of the budget back once its reply is gone.
  void EndDownload(std::size_t budget);
  std::optional<Format> FormatOf(AdTypes adType);
  void Request(AdTypes adType);
  // The relative paths of the files the format needs from the entry, each
  // file list's counter advanced; nullopt when the entry lacks one of them.
  std::optional<std::vector<std::string>> NextFiles(AdTypes adType, AdData& entry);
  // Since the file was downloaded, or since the server last said it was
  // current.
  double HoursSinceFetched(const std::filesystem::path& file) const;
  // The catalogue's entries in server order, and each format's list of the
  // entries that can serve it.
  void BuildCatalogue(const std::vector<std::int32_t>& numbers, std::vector<CrossPromoURL> records,
                      std::vector<PromoText> promoTxt);
  // A project's entry from its own records and texts: its name and store
  // address from the first record, its files of each kind.
  static AdData EntryOf(std::int32_t project, const std::vector<CrossPromoURL>& records,
                        const std::vector<PromoText>& texts);
  // Adds the entry at `index` to the list of every format a record of it
  // has a file for.
  void ListFormats(std::int32_t index, const std::vector<CrossPromoURL>& records);
  // The prepared entry of a format.
  AdData& Prepared(AdTypes adType);
  // One of the sentences of the format's prepared entry, at random.
  std::string PromoOf(AdTypes adType);
  // A picture a show decodes from the prepared ad's image: into which
  // texture, at which initial size.
  struct Picture {
    engine::Ref<engine::Texture2D>* texture;
    int width;
    int height;
  };
  // What a show fills its view with: the prepared entry, the link of the
  // creative it is reported with, and its video file for the formats that
  // play one.
  struct Showing {
    AdData* entry;
    std::string creative;
    std::string video;
  };
  // The steps the shows of every format but the video share: the gap of the
  // interstitials, the switch and ready flag (else `warning`), the format's
  // previous pictures freed, its files found in the cache and its icon (and
  // image) decoded. Nothing when the ad is not to be shown.
  std::optional<Showing> BeginShow(AdTypes adType, const char* warning, engine::Ref<engine::Texture2D>& iconTexture,
                                   std::optional<Picture> image = std::nullopt);
  void ShowNative(const std::optional<engine::Vector2>& position);
  void ShowVideo(const std::optional<engine::Vector2>& position);
};
