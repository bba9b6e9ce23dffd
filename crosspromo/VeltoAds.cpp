#include "crosspromo/VeltoAds.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <system_error>
#include <unordered_map>

#include "crosspromo/VeltoAdsBanner.h"
#include "crosspromo/VeltoAdsIcon.h"
#include "crosspromo/VeltoAdsInterstitial.h"
#include "crosspromo/VeltoAdsInterstitialVideo.h"
#include "crosspromo/VeltoAdsNative.h"
#include "crosspromo/VeltoAdsNativeVideo.h"
#include "crosspromo/VeltoAdsVideo.h"
#include "crosspromo/VeltoURLs.h"
#include "crosspromo/VeltoUtils.h"
#include "engine/core/Application.h"
#include "engine/core/LogExcerpt.h"
#include "engine/core/Prefab.h"
#include "engine/core/Random.h"
#include "engine/core/Runtime.h"
#include "engine/media/VideoPlayer.h"
#include "engine/net/WebRequest.h"
#include "engine/storage/DataFolder.h"
#include "engine/storage/Files.h"
#include "mediation/EMSettings.h"
#include "shared/JsonHelper.h"
#include "shared/SharedUtils.h"

SR_COMPONENT(VeltoAds);

namespace {

namespace fs = std::filesystem;
using VeltoInteractive::EnumName;
using VeltoInteractive::EnumToInt;
using VeltoInteractive::Shared::AdTypes;
using VeltoInteractive::Shared::SharedUtils;
using VeltoInteractive::VeltoAds::AdData;
using VeltoInteractive::VeltoAds::CrossPromoId;
using VeltoInteractive::VeltoAds::VeltoURLs;
using VeltoInteractive::VeltoAds::VeltoUtils;

constexpr double kFreshHours = 168.0;
// The largest creative file taken of each kind: room for a large still and
// for a long trailer. Several downloads run at once, so this also bounds
// their memory.
constexpr std::size_t kMaxImageBytes = 8u << 20;
constexpr std::size_t kMaxVideoBytes = 64u << 20;
// The caps of the downloads running at once add up to no more than this
// (one always runs): a video alone, or eight images.
constexpr std::size_t kDownloadBudgetBytes = kMaxVideoBytes;

struct Events {
  engine::Event<> adsInitialized;
  engine::Event<> adsInitializeFailed;
  engine::Event<> videoAdReady;
  engine::Event<AdTypes> adReady;
  engine::Event<AdTypes> adDisplayed;
};
Events& StaticEvents() { return engine::RuntimeStatic<Events>(); }

// Counts a routine as under way for as long as it runs, however it ends.
class UnderWay {
 public:
  explicit UnderWay(int& count) : count_(count) { ++count_; }
  ~UnderWay() { --count_; }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;

 private:
  int& count_;
};

// The creative kinds a format shows, in the order they are fetched.
enum class Creative { Video, InterstitialVideo, Image, Icon };

std::span<const Creative> CreativesOf(AdTypes adType) {
  static constexpr std::array kIcon{Creative::Icon};
  static constexpr std::array kImage{Creative::Image, Creative::Icon};
  static constexpr std::array kVideo{Creative::Video};
  static constexpr std::array kInterstitialVideo{Creative::InterstitialVideo, Creative::Image, Creative::Icon};
  static constexpr std::array kNativeVideo{Creative::InterstitialVideo, Creative::Icon};
  switch (adType) {
    case AdTypes::ICON:
    case AdTypes::BANNER:
      return kIcon;
    case AdTypes::INTERSTITIAL:
    case AdTypes::NATIVE:
      return kImage;
    case AdTypes::VIDEO:
      return kVideo;
    case AdTypes::INTERSTITIALVIDEO:
      return kInterstitialVideo;
    case AdTypes::NATIVEVIDEO:
      return kNativeVideo;
    case AdTypes::REWARDED:
      break;
  }
  return {};
}

std::size_t MaxBytes(Creative kind) {
  return kind == Creative::Video || kind == Creative::InterstitialVideo ? kMaxVideoBytes : kMaxImageBytes;
}

// The file list of a kind and its rotation counter (none for the icon).
struct FileList {
  const std::optional<std::vector<std::string>>* links;
  std::int32_t* counter;
};
FileList ListOf(Creative kind, AdData& entry) {
  switch (kind) {
    case Creative::Video:
      return {&entry.videoFileLink, &entry.videoFileCounter};
    case Creative::InterstitialVideo:
      return {&entry.interstitialVideoLink, &entry.interstitialVideoCounter};
    case Creative::Image:
      return {&entry.interstitialFileLink, &entry.interstitialFileCounter};
    case Creative::Icon:
      break;
  }
  return {nullptr, nullptr};
}

// The formats in the order their first ads are prepared.
constexpr AdTypes kFormats[] = {AdTypes::ICON,  AdTypes::BANNER, AdTypes::INTERSTITIAL, AdTypes::INTERSTITIALVIDEO,
                                AdTypes::VIDEO, AdTypes::NATIVE, AdTypes::NATIVEVIDEO};

// The format's mediation-settings switch.
bool SwitchedOn(AdTypes adType) {
  switch (adType) {
    case AdTypes::ICON:
      return EMSettings::EnableIconAd();
    case AdTypes::BANNER:
      return EMSettings::EnableBannerAd();
    case AdTypes::INTERSTITIAL:
      return EMSettings::EnableInterstitialAd();
    case AdTypes::INTERSTITIALVIDEO:
      return EMSettings::EnableIntersitialVideoAd();
    case AdTypes::VIDEO:
      return EMSettings::EnableVideoAd();
    case AdTypes::NATIVE:
      return EMSettings::EnableNativeAd();
    case AdTypes::NATIVEVIDEO:
      return EMSettings::EnableNativeVideoAd();
    case AdTypes::REWARDED:
      break;
  }
  return false;
}

// A file link names a file inside its project's own cache folder: relative,
// no "..", the project's number first.
bool InsideProjectFolder(const std::string& link, std::int32_t project) {
  const fs::path path(link);
  if (path.empty() || path.is_absolute() || path.has_root_name()) return false;
  int depth = 0;
  for (const fs::path& part : path) {
    if (part == "..") return false;
    if (depth++ == 0 && part != std::to_string(project)) return false;
  }
  return depth >= 2 && path.has_filename();
}

// A cached file the server tagged, so that once old it is asked about
// (If-None-Match) instead of fetched again.
struct CachedFile {
  std::string File;  // its link, "12/icon.png"
  std::string ETag;  // as the server sent it
  // When the server last said the file was current, in seconds since 1970;
  // 0: not since it was downloaded.
  std::int64_t Validated = 0;
  void Fields(engine::FieldVisitor& v) {
    v("File", File);
    v("ETag", ETag);
    v("Validated", Validated);
  }
};

// The project folders the cache made, listed in the data folder: the only
// ones it ever deletes, and the tags of the files in them. Kept for the
// runtime, and written in the order the list changes.
struct CacheFolders {
  bool loaded = false;
  std::vector<std::int32_t> Folders;
  std::vector<CachedFile> Files;
  void Fields(engine::FieldVisitor& v) {
    v("Folders", Folders);
    v("Files", Files);
  }
};

fs::path CacheFoldersFile() { return engine::Application::persistentDataPath() / "CreativeCache.json"; }

CacheFolders& OwnCacheFolders() {
  auto& own = engine::RuntimeStatic<CacheFolders>();
  if (!own.loaded) {
    own.loaded = true;
    if (auto text = engine::Files::ReadAll(CacheFoldersFile())) engine::JsonUtility::FromJsonOverwrite(*text, own);
  }
  return own;
}

void RecordCacheFolders(const CacheFolders& own) {
  if (engine::DataFolder::Writable())
    engine::Files::ReplaceInBackground(CacheFoldersFile(), engine::JsonUtility::ToJson(own, true));
}

// A cache file's link, the name its tag is kept under.
std::string LinkOf(const fs::path& file) {
  return file.lexically_relative(engine::Application::persistentDataPath()).generic_string();
}

CachedFile* TagOf(const fs::path& file) {
  auto& files = OwnCacheFolders().Files;
  auto known = std::ranges::find(files, LinkOf(file), &CachedFile::File);
  return known == files.end() ? nullptr : &*known;
}

// Records what the server said of a file: its tag (none: forgotten) and
// when it last confirmed it (0: it was just downloaded).
void RecordTag(const fs::path& file, const std::string& etag, std::int64_t validated) {
  CachedFile* known = TagOf(file);
  if (!known && etag.empty()) return;
  auto& files = OwnCacheFolders().Files;
  if (etag.empty())
    files.erase(files.begin() + (known - files.data()));
  else if (known)
    *known = {known->File, etag, validated};
  else
    files.push_back({LinkOf(file), etag, validated});
  RecordCacheFolders(OwnCacheFolders());
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// In one pass: replacing in place would move the rest of the text at every
// occurrence.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  text = std::move(out.append(text, start));
}

// The catalogue adds positions in increasing order, so a repeat can only be
// the last one.
void AddOnce(std::vector<std::int32_t>& list, std::int32_t index) {
  if (list.empty() || list.back() != index) list.push_back(index);
}

// Records by project number, each project's in reply order.
template <class Record>
std::unordered_map<std::int32_t, std::vector<Record>> ByProject(std::vector<Record> records) {
  std::unordered_map<std::int32_t, std::vector<Record>> byProject;
  for (Record& record : records) byProject[record.Project].push_back(std::move(record));
  return byProject;
}

constexpr int kIconSize = 256;

// The cached file of a link, when it is on the device.
std::optional<fs::path> Cached(const std::optional<std::string>& link) {
  if (!link || link->empty()) return std::nullopt;
  fs::path file = engine::Application::persistentDataPath() / *link;
  if (!engine::Files::Exists(file)) return std::nullopt;
  return file;
}

std::optional<std::string> LinkAt(const std::optional<std::vector<std::string>>& links, std::int32_t counter) {
  if (!links || counter < 0 || counter >= static_cast<std::int32_t>(links->size())) return std::nullopt;
  return (*links)[static_cast<std::size_t>(counter)];
}

// The prepared entry's files that a format shows, each in the cache, and
// the link of the first, the creative the ad is reported with.
struct ShownFiles {
  std::optional<fs::path> icon, image, video;
  std::string creative;
};
// Nothing when one of them has gone from the cache.
std::optional<ShownFiles> CachedFiles(AdTypes adType, AdData& entry) {
  ShownFiles files;
  for (Creative kind : CreativesOf(adType)) {
    const FileList list = ListOf(kind, entry);
    const auto link = list.links ? LinkAt(*list.links, *list.counter) : entry.iconFileLink;
    auto file = Cached(link);
    if (!file) return std::nullopt;
    if (files.creative.empty()) files.creative = *link;
    (kind == Creative::Icon ? files.icon : kind == Creative::Image ? files.image : files.video) = std::move(file);
  }
  return files;
}

// The creative list request of the projects, numbered from 1.
engine::WWWForm CreativeListForm(const std::vector<std::int32_t>& numbers) {
  engine::WWWForm form;
  for (std::size_t i = 0; i < numbers.size(); ++i) form.AddField("ProjectId" + std::to_string(i + 1), numbers[i]);
  form.AddField("Signature", SharedUtils::Signature());
  form.AddField("Platform", EnumName(SharedUtils::Platform()));
  form.AddField("Count", static_cast<int>(numbers.size()));
  return form;
}

// A new texture of the initial size, replaced by the file's image.
engine::Texture2D* Decode(const fs::path& file, int width, int height) {
  engine::Texture2D* texture = engine::Texture2D::New(width, height);
  if (auto bytes = engine::Files::ReadAll(file)) texture->LoadImage(*bytes);
  return texture;
}

void Free(engine::Ref<engine::Texture2D>& texture) {
  if (engine::Texture2D* t = texture.get()) engine::Destroy(t);
  texture.reset();
}

// The remembered view, or a new one made from the layout.
template <class View>
View* Reuse(engine::Ref<View>& remembered, const engine::Ref<engine::GameObject>& layout) {
  if (!remembered && layout)
    if (engine::GameObject* copy = engine::Instantiate(layout.get())) remembered = copy->GetComponent<View>();
  return remembered.get();
}

// Always a new view from the layout.
template <class View>
View* Fresh(engine::Ref<View>& remembered, const engine::Ref<engine::GameObject>& layout) {
  remembered.reset();
  return Reuse(remembered, layout);
}

// Every active view of a kind, also those not remembered; a video view's
// render target is released first.
template <class View>
void DestroyViews() {
  for (View* view : engine::FindObjectsOfType<View>()) {
    if constexpr (requires { view->player; }) {
      if (engine::VideoPlayer* player = view->player.get())
        if (engine::RenderTexture* target = player->targetTexture.get()) target->Release();
    }
    engine::Destroy(view->gameObject());
  }
}

}  // namespace

engine::Event<>& VeltoAds::OnAdsInitialized() { return StaticEvents().adsInitialized; }
engine::Event<>& VeltoAds::OnAdsInitializeFailed() { return StaticEvents().adsInitializeFailed; }
engine::Event<>& VeltoAds::OnVideoAdReady() { return StaticEvents().videoAdReady; }
engine::Event<AdTypes>& VeltoAds::OnAdReady() { return StaticEvents().adReady; }
engine::Event<AdTypes>& VeltoAds::OnAdDisplayed() { return StaticEvents().adDisplayed; }

void VeltoAds::Initialize() {
  if (isInitialized) return;
  CacheAdPrefabs();
  StartCoroutine(FetchProjectsMeta());
  engine::SceneManager::activeSceneChanged().Add(this, &VeltoAds::OnSceneChanged);
}

void VeltoAds::CacheAdPrefabs() {
  const std::pair<engine::Ref<engine::GameObject>*, const char*> layouts[] = {
      {&IconAdPrefab, "/IconAd"},
      {&BannerAdPrefab, "/BannerAd"},
      {&InterstitialAdPrefab, "/InterstitialAd"},
      {&InterstitialVideoAdPrefab, "/InterstitialVideoAd"},
      {&NativeAdPrefab, "/NativeAd"},
      {&NativeVideoAdPrefab, "/NativeVideoAd"},
      {&VideoAdPrefab, "/VideoAd"},
  };
  for (auto [field, name] : layouts)
    *field = engine::LoadPrefab("Resources/VeltoInteractive/DaroRorazarad/VeltoAds/Prefabs/" +
                                EnumName(SharedUtils::GameOrientation()) + name);
}

engine::Routine VeltoAds::FetchProjectsMeta() {
  const UnderWay underWay(catalogueFetches);
  if (SharedUtils::ProjectID() == -1) {
    SharedUtils::ShowError_EM("Project Id Not Created. Sync Project First");
    co_return;
  }
  engine::WWWForm form;
  form.AddField("ProjectId", SharedUtils::ProjectID());
  form.AddField("Signature", SharedUtils::Signature());
  form.AddField("Platform", EnumName(SharedUtils::Platform()));
  form.AddField("Brand", EnumName(SharedUtils::Brand()));
  form.AddField("Category", EnumName(SharedUtils::Category()));
  auto request = engine::WebRequest::Post(VeltoURLs::FETCH_CROSSPROMO(), form);
  request->SendWebRequest();
  co_await engine::WaitFor(*request);

  if (request->result() != engine::WebRequest::Result::Success) {
    SharedUtils::ShowError_EM(request->error());
    co_return;
  }
  const std::string reply = request->text();
  if (SharedUtils::HasError_EM(reply) || reply.find("No Promo Message Synced") != std::string::npos) co_return;
  std::vector<std::string> lines = Lines(reply);
  if (lines.size() < 2) co_return;
  // The server numbers its projects under "Id"; the record calls it "Project".
  ReplaceAll(lines[0], "Id", "Project");
  auto ids = JsonHelper::FromJson<CrossPromoId>(lines[0]);
  if (!ids) {
    SharedUtils::ShowError_EM("Unreadable project list: " + engine::LogExcerpt(lines[0]));
    co_return;
  }
  std::vector<PromoText> promo = JsonHelper::FromJson<PromoText>(lines[1]).value_or(std::vector<PromoText>{});
  std::vector<std::int32_t> numbers;
  for (const CrossPromoId& id : *ids) numbers.push_back(id.Project);
  projects = numbers;
  StartCoroutine(ConfigureBaseAds(std::move(numbers), std::move(promo)));
}

engine::Routine VeltoAds::ConfigureBaseAds(std::vector<std::int32_t> numbers, std::vector<PromoText> promoTxt) {
  const UnderWay underWay(catalogueFetches);
  auto request = engine::WebRequest::Post(VeltoURLs::FETCH_CROSSPROMO_AD(), CreativeListForm(numbers));
  request->SendWebRequest();
  co_await engine::WaitFor(*request);

  if (request->result() != engine::WebRequest::Result::Success) {
    SharedUtils::ShowError_EM(request->error());
    co_return;
  }
  const std::string reply = request->text();
  auto records = SharedUtils::HasError_EM(reply) ? std::nullopt : JsonHelper::FromJson<CrossPromoURL>(reply);
  if (!records) {
    SharedUtils::ShowError_EM(engine::LogExcerpt(reply));
    co_return;
  }
  // A second start made while the first was under way ends here: the
  // catalogue is built once.
  if (isInitialized) co_return;

  BuildCatalogue(numbers, std::move(*records), std::move(promoTxt));
  isInitialized = true;
  ShuffleAdCounters();
  CleanExtraAds();
  if (adData.empty()) {
    SharedUtils::ShowWarning_EM("No Ids Fetched. Please check the server");
    co_return;
  }
  OnAdsInitialized().Invoke();
  for (AdTypes adType : kFormats)
    if (SwitchedOn(adType)) Request(adType);
}

void VeltoAds::BuildCatalogue(const std::vector<std::int32_t>& numbers, std::vector<CrossPromoURL> records,
                              std::vector<PromoText> promoTxt) {
  // Each project's own records and texts, so that a catalogue of many
  // projects is built in time linear in the replies.
  const auto recordsOf = ByProject(std::move(records));
  const auto textsOf = ByProject(std::move(promoTxt));
  const std::vector<CrossPromoURL> noRecords;
  const std::vector<PromoText> noTexts;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const std::int32_t project = numbers[i];
    const auto own = recordsOf.find(project);
    const auto texts = textsOf.find(project);
    const std::vector<CrossPromoURL>& ownRecords = own == recordsOf.end() ? noRecords : own->second;
    adData.push_back(EntryOf(project, ownRecords, texts == textsOf.end() ? noTexts : texts->second));
    ListFormats(static_cast<std::int32_t>(i), ownRecords);
  }
}

AdData VeltoAds::EntryOf(std::int32_t project, const std::vector<CrossPromoURL>& records,
                         const std::vector<PromoText>& texts) {
  AdData entry;
  entry.project = project;
  if (records.empty()) return entry;
  entry.name = records.front().Name;
  entry.downloadLink = records.front().DownloadLink;
  entry.promoMessage = GetPromoMessages(project, texts);
  entry.interstitialFileLink = GetLinks(project, EnumToInt(AdTypes::INTERSTITIAL), records);
  entry.videoFileLink = GetLinks(project, EnumToInt(AdTypes::VIDEO), records);
  entry.interstitialVideoLink = GetLinks(project, EnumToInt(AdTypes::INTERSTITIALVIDEO), records);
  // The last icon record names the icon, even one without a file.
  for (const CrossPromoURL& record : records)
    if (static_cast<AdTypes>(record.AdType) == AdTypes::ICON) entry.iconFileLink = record.FileLink;
  return entry;
}

void VeltoAds::ListFormats(std::int32_t index, const std::vector<CrossPromoURL>& records) {
  for (const CrossPromoURL& record : records) {
    if (record.FileLink.empty()) continue;
    switch (static_cast<AdTypes>(record.AdType)) {
      case AdTypes::ICON:
        AddOnce(IconAds, index);
        AddOnce(BannerAds, index);
        break;
      case AdTypes::INTERSTITIAL:
        AddOnce(InterstitialAds, index);
        AddOnce(NativeAds, index);
        break;
      case AdTypes::VIDEO:
        AddOnce(VideoAds, index);
        break;
      case AdTypes::INTERSTITIALVIDEO:
        AddOnce(InterstitialVideoAds, index);
        AddOnce(NativeVideoAds, index);
        break;
      default:
        break;
    }
  }
}

std::vector<std::string> VeltoAds::GetLinks(std::int32_t project, std::int32_t adType,
                                            const std::vector<CrossPromoURL>& url) {
  std::vector<std::string> links;
  for (const CrossPromoURL& record : url)
    if (record.Project == project && record.AdType == adType) links.push_back(record.FileLink);
  return links;
}

std::optional<std::vector<std::string>> VeltoAds::GetPromoMessages(std::int32_t project,
                                                                   const std::vector<PromoText>& promoText) {
  std::vector<std::string> messages;
  for (const PromoText& text : promoText)
    if (text.Project == project) messages.push_back(text.PromoMessage);
  if (messages.empty()) return std::nullopt;
  return messages;
}

void VeltoAds::ShuffleAdCounters() {
  for (auto* list :
       {&IconAds, &BannerAds, &InterstitialAds, &InterstitialVideoAds, &VideoAds, &NativeAds, &NativeVideoAds})
    VeltoUtils::Shuffle(*list, ++seedValue);
}

void VeltoAds::CleanExtraAds() {
  CacheFolders& own = OwnCacheFolders();
  const auto kept = projects.value_or(std::vector<std::int32_t>{});
  // Iterators, not ranges: clang 14 cannot check the range constraints of
  // libstdc++ 12's algorithms.
  const auto left = std::stable_partition(own.Folders.begin(), own.Folders.end(), [&](std::int32_t project) {
    return std::find(kept.begin(), kept.end(), project) != kept.end();
  });
  if (left == own.Folders.end()) return;
  std::error_code ec;
  for (auto gone = left; gone != own.Folders.end(); ++gone) {
    const std::string folder = std::to_string(*gone);
    fs::remove_all(engine::Application::persistentDataPath() / folder, ec);
    std::erase_if(own.Files, [&](const CachedFile& file) { return file.File.starts_with(folder + "/"); });
  }
  own.Folders.erase(left, own.Folders.end());
  RecordCacheFolders(own);
}

bool VeltoAds::CreateProjectFolder(std::int32_t project) {
  if (!engine::DataFolder::Writable()) return false;
  CacheFolders& own = OwnCacheFolders();
  if (std::find(own.Folders.begin(), own.Folders.end(), project) == own.Folders.end()) {
    own.Folders.push_back(project);
    RecordCacheFolders(own);
  }
  std::error_code ec;
  fs::create_directories(engine::Application::persistentDataPath() / std::to_string(project), ec);
  return true;
}

void VeltoAds::OnSceneChanged(const engine::SceneChange& change) {
  // The pending automatic video show belongs to the menu.
  if (change.newName != "MainMenu") OnVideoAdReady().Remove(this, &VeltoAds::ShowVideoAd);
}

AdData& VeltoAds::Prepared(AdTypes adType) {
  Format format = *FormatOf(adType);
  return adData[static_cast<std::size_t>((*format.list)[static_cast<std::size_t>(*format.position)])];
}

std::string VeltoAds::PromoOf(AdTypes adType) {
  Format format = *FormatOf(adType);
  return GetPromoText((*format.list)[static_cast<std::size_t>(*format.position)]);
}

std::optional<VeltoAds::Showing> VeltoAds::BeginShow(AdTypes adType, const char* warning,
                                                     engine::Ref<engine::Texture2D>& iconTexture,
                                                     std::optional<Picture> image) {
  if ((adType == AdTypes::INTERSTITIAL || adType == AdTypes::INTERSTITIALVIDEO) && !DaroRorazarad::CanShowAd()) {
    SharedUtils::ShowMessage_EM("Cannot show interstitial before 30 seconds !");
    return std::nullopt;
  }
  if (!SwitchedOn(adType) || !*FormatOf(adType)->ready) {
    SharedUtils::ShowWarning_EM(warning);
    return std::nullopt;
  }
  const auto freePictures = [&] {
    Free(iconTexture);
    if (image) Free(*image->texture);
  };
  // The icon's view stays up and rotates: its picture is kept until the
  // next one is at hand.
  if (adType != AdTypes::ICON) freePictures();
  AdData& entry = Prepared(adType);
  auto files = CachedFiles(adType, entry);
  if (!files) return std::nullopt;
  if (adType == AdTypes::ICON) freePictures();
  iconTexture = Decode(*files->icon, kIconSize, kIconSize);
  if (image) *image->texture = Decode(*files->image, image->width, image->height);
  return Showing{&entry, std::move(files->creative), files->video ? files->video->string() : std::string()};
}

void VeltoAds::ShowIconAd() {
  auto shown = BeginShow(AdTypes::ICON, "Icon Ad either not enabled or not ready!", icon);
  if (!shown) return;
  VeltoAdsIcon* view = Reuse(iconAdPrefab, IconAdPrefab);
  if (!view) return;
  view->creativeFile = shown->creative;
  view->CreateAd(this, shown->entry->name.value_or(""), shown->entry->downloadLink.value_or(""));
  RequestIconAd();
}

void VeltoAds::ShowBannerAd() {
  auto shown = BeginShow(AdTypes::BANNER, "Banner Ad either not enabled or not ready!", bannerIcon);
  if (!shown) return;
  VeltoAdsBanner* view = Reuse(bannerAdPrefab, BannerAdPrefab);
  if (!view) return;
  view->creativeFile = shown->creative;
  view->CreateAd(bannerIcon.get(), shown->entry->name.value_or(""), PromoOf(AdTypes::BANNER),
                 shown->entry->downloadLink.value_or(""));
  RequestBanneAd();
}

void VeltoAds::ShowInterstitialAd() {
  auto shown = BeginShow(AdTypes::INTERSTITIAL, "Interstitial Ad either not enabled or not ready!", interstitialIcon,
                         Picture{&interstitialAdImage, 1920, 1080});
  if (!shown) return;
  VeltoAdsInterstitial* view = Fresh(interstitialAdPrefab, InterstitialAdPrefab);
  if (!view) return;
  view->creativeFile = shown->creative;
  view->CreateAd(shown->entry->name.value_or(""), PromoOf(AdTypes::INTERSTITIAL),
                 shown->entry->downloadLink.value_or(""), this);
  RequestInterstitialAd();
}

void VeltoAds::ShowNativeAd() { ShowNative(std::nullopt); }

void VeltoAds::ShowNativeAdWithPosition(float PosX, float PosY) { ShowNative(engine::Vector2(PosX, PosY)); }

void VeltoAds::ShowNative(const std::optional<engine::Vector2>& position) {
  auto shown = BeginShow(
      AdTypes::NATIVE,
      position ? "Native Video Ad either not enabled or not ready!" : "Native Ad either not enabled or not ready!",
      nativeIcon, Picture{&nativeAdImage, 960, 540});
  if (!shown) return;
  VeltoAdsNative* view = Reuse(nativeAdPrefab, NativeAdPrefab);
  if (!view) return;
  view->_veltoAds = this;
  view->creativeFile = shown->creative;
  const std::string promo = PromoOf(AdTypes::NATIVE);
  const AdData& entry = *shown->entry;
  if (position)
    view->CreateAdWithPosition(this, position->x, position->y, entry.name.value_or(""), promo,
                               entry.downloadLink.value_or(""));
  else
    view->BuildAd(entry.name.value_or(""), promo, entry.downloadLink.value_or(""));
  RequestNativeAd();
}

void VeltoAds::ShowInterstitialVideoAd() {
  auto shown = BeginShow(AdTypes::INTERSTITIALVIDEO, "Interstitial Video Ad either not enabled or not ready!",
                         interstitialIcon, Picture{&interstitialAdImage, 1600, 1200});
  if (!shown) return;
  VeltoAdsInterstitialVideo* view = Fresh(interstitialVideoAdPrefab, InterstitialVideoAdPrefab);
  if (!view) return;
  view->creativeFile = shown->creative;
  view->CreateAd(shown->entry->name.value_or(""), PromoOf(AdTypes::INTERSTITIALVIDEO),
                 shown->entry->downloadLink.value_or(""), shown->video, this);
  RequestInterstitialVideoAd();
}

void VeltoAds::ShowVideoAd() { ShowVideo(std::nullopt); }

void VeltoAds::ShowVideoWithPosition(float PosX, float PosY) { ShowVideo(engine::Vector2(PosX, PosY)); }

void VeltoAds::ShowVideo(const std::optional<engine::Vector2>& position) {
  OnVideoAdReady().Remove(this, &VeltoAds::ShowVideoAd);
  if (!EMSettings::EnableVideoAd()) {
    SharedUtils::ShowWarning_EM(position ? "Video Ad not enabled !" : "Video Ad either not enabled or not ready!");
    return;
  }
  if (isVideoAdReady) {
    AdData& entry = Prepared(AdTypes::VIDEO);
    if (auto files = CachedFiles(AdTypes::VIDEO, entry)) {
      VeltoAdsVideo* view = Reuse(videoPrefab, VideoAdPrefab);
      // Without a layout there is no view to fill: nothing is shown and the
      // prepared ad stays prepared.
      if (!view) return;
      view->creativeFile = files->creative;
      const std::string videoFile = files->video->string();
      if (position) {
        view->CreateAdWithPosition(position->x, position->y, videoFile, entry.name.value_or(""),
                                   entry.downloadLink.value_or(""), this);
      } else {
        view->_veltoAds = this;
        view->withPosition = false;
        view->BuildAd(videoFile, entry.name.value_or(""), entry.downloadLink.value_or(""));
      }
      RequestVideoAd();
      OnVideoAdReady().Remove(this, &VeltoAds::ShowVideoAd);
      return;
    }
  }
  // A video that becomes ready later is shown through the unpositioned show.
  OnVideoAdReady().Add(this, &VeltoAds::ShowVideoAd);
  SharedUtils::ShowWarning_EM("Video Ad not ready yet!");
}

void VeltoAds::ShowNativeVideoAd() {
  auto shown = BeginShow(AdTypes::NATIVEVIDEO, "Native Video Ad either not enabled or not ready!", nativeIcon);
  if (!shown) return;
  VeltoAdsNativeVideo* view = Reuse(nativeVideoAdPrefab, NativeVideoAdPrefab);
  if (!view) return;
  view->_veltoAds = this;
  view->creativeFile = shown->creative;
  view->BuildAd(shown->entry->name.value_or(""), PromoOf(AdTypes::NATIVEVIDEO), shown->entry->downloadLink.value_or(""),
                shown->video);
  RequestNativeVideoAd();
}

void VeltoAds::DestroyAd(AdTypes adType) {
  switch (adType) {
    case AdTypes::ICON:
      DestroyViews<VeltoAdsIcon>();
      Free(icon);
      break;
    case AdTypes::BANNER:
      DestroyViews<VeltoAdsBanner>();
      Free(bannerIcon);
      break;
    case AdTypes::INTERSTITIAL:
      DestroyViews<VeltoAdsInterstitial>();
      Free(interstitialIcon);
      Free(interstitialAdImage);
      break;
    case AdTypes::NATIVE:
      DestroyViews<VeltoAdsNative>();
      Free(nativeIcon);
      Free(nativeAdImage);
      break;
    case AdTypes::INTERSTITIALVIDEO:
      DestroyViews<VeltoAdsInterstitialVideo>();
      Free(interstitialIcon);
      Free(interstitialAdImage);
      break;
    case AdTypes::VIDEO:
      // The screen that hid its video no longer wants the one it waits for:
      // the menu and the level share a scene.
      OnVideoAdReady().Remove(this, &VeltoAds::ShowVideoAd);
      DestroyViews<VeltoAdsVideo>();
      break;
    case AdTypes::NATIVEVIDEO:
      DestroyViews<VeltoAdsNativeVideo>();
      Free(nativeIcon);
      Free(nativeAdImage);
      break;
    case AdTypes::REWARDED:
      break;
  }
}

std::optional<VeltoAds::Format> VeltoAds::FormatOf(AdTypes adType) {
  switch (adType) {
    case AdTypes::ICON:
      return Format{&currentIcon, &IconAds, &isIconAdReady, &iconFilesCounter};
    case AdTypes::BANNER:
      return Format{&currentBanner, &BannerAds, &isBannerAdReady, &bannerFilesCounter};
    case AdTypes::INTERSTITIAL:
      return Format{&currentInterstitial, &InterstitialAds, &isInterstitialAdReady, &interstitialFilesCounter};
    case AdTypes::INTERSTITIALVIDEO:
      return Format{&currentInterstitialVideo, &InterstitialVideoAds, &isInterstitialVideoAdReady,
                    &interstitialVideoFilesCounter};
    case AdTypes::VIDEO:
      return Format{&currentVideo, &VideoAds, &isVideoAdReady, &videoFilesCounter};
    case AdTypes::NATIVE:
      return Format{&currentNative, &NativeAds, &isNativeAdReady, &nativeFilesCounter};
    case AdTypes::NATIVEVIDEO:
      return Format{&currentNativeVideo, &NativeVideoAds, &isNativeVideoAdReady, &nativeVideoFilesCounter};
    case AdTypes::REWARDED:
      break;
  }
  return std::nullopt;
}

void VeltoAds::RequestIconAd() { Request(AdTypes::ICON); }
void VeltoAds::RequestInterstitialAd() { Request(AdTypes::INTERSTITIAL); }
void VeltoAds::RequestNativeAd() { Request(AdTypes::NATIVE); }
void VeltoAds::RequestVideoAd() { Request(AdTypes::VIDEO); }
void VeltoAds::RequestBanneAd() { Request(AdTypes::BANNER); }
void VeltoAds::RequestInterstitialVideoAd() { Request(AdTypes::INTERSTITIALVIDEO); }
void VeltoAds::RequestNativeVideoAd() { Request(AdTypes::NATIVEVIDEO); }

void VeltoAds::Request(AdTypes adType) {
  Format format = *FormatOf(adType);
  if (!isInitialized || format.list->empty()) {
    Initialize();
    return;
  }
  *format.ready = false;
  AdRequestHandler(adType);
}

void VeltoAds::SetNextAdCounter(AdTypes adType) {
  auto format = FormatOf(adType);
  if (!format) return;
  if (++*format->position < static_cast<std::int32_t>(format->list->size())) return;
  VeltoUtils::Shuffle(*format->list, ++seedValue);
  *format->position = 0;
}

std::optional<std::vector<std::string>> VeltoAds::NextFiles(AdTypes adType, AdData& entry) {
  const auto kinds = CreativesOf(adType);
  for (Creative kind : kinds) {
    const FileList list = ListOf(kind, entry);
    const bool present = list.links ? list.links->has_value() && !(*list.links)->empty()
                                    : entry.iconFileLink.has_value() && !entry.iconFileLink->empty();
    if (!present) return std::nullopt;
  }
  std::vector<std::string> files;
  for (Creative kind : kinds) {
    const FileList list = ListOf(kind, entry);
    if (!list.links) {
      files.push_back(*entry.iconFileLink);
      continue;
    }
    const auto& links = **list.links;
    if (++*list.counter >= static_cast<std::int32_t>(links.size())) *list.counter = 0;
    files.push_back(links[static_cast<std::size_t>(*list.counter)]);
  }
  return files;
}

void VeltoAds::AdRequestHandler(AdTypes adType) {
  auto format = FormatOf(adType);
  if (!format) return;
  // A project that lacks a file the format needs cannot serve it: the
  // rotation moves on, for at most one full pass.
  for (std::size_t tries = 0; tries < format->list->size(); ++tries) {
    SetNextAdCounter(adType);
    AdData& entry = adData[static_cast<std::size_t>((*format->list)[static_cast<std::size_t>(*format->position)])];
    auto files = NextFiles(adType, entry);
    if (!files) {
      SharedUtils::ShowWarning_EM("Project " + std::to_string(entry.project) + " has no file for the " +
                                  EnumName(adType) + " ad, trying the next one.");
      continue;
    }
    const auto total = static_cast<std::int32_t>(files->size());
    // The video decoder loads while the files come.
    if (adType == AdTypes::VIDEO || adType == AdTypes::INTERSTITIALVIDEO || adType == AdTypes::NATIVEVIDEO)
      engine::VideoPlayer::WarmUp();
    const fs::path data = engine::Application::persistentDataPath();
    const auto kinds = CreativesOf(adType);
    for (std::size_t i = 0; i < files->size(); ++i) {
      const std::string& link = (*files)[i];
      if (!InsideProjectFolder(link, entry.project)) {
        SharedUtils::ShowWarning_EM("Ads download refused, the file would leave the project's folder: " + link);
        continue;
      }
      const std::string saveURL = (data / link).string();
      // A file another format is already fetching counts for this one too
      // once it is in place.
      if (auto fetching = downloads.find(saveURL); fetching != downloads.end()) {
        fetching->second.waiting.emplace_back(adType, total);
        continue;
      }
      if (FileExists(saveURL) && IsFileFresh(HoursSinceFetched(saveURL))) {
        AdRequestCompleted(adType, total);
        continue;
      }
      downloads[saveURL] = Download{MaxBytes(kinds[i]), {{adType, total}}};
      StartDownload({VeltoURLs::AD_BASE() + link, saveURL, adType, total, MaxBytes(kinds[i])});
    }
    return;
  }
}

void VeltoAds::StartDownload(QueuedDownload download) {
  queuedDownloads.push_back(std::move(download));
  StartQueuedDownloads();
}

void VeltoAds::EndDownload(std::size_t budget) {
  downloadBytesInUse -= budget;
  StartQueuedDownloads();
}

void VeltoAds::StartQueuedDownloads() {
  while (!queuedDownloads.empty() &&
         (downloadBytesInUse == 0 || downloadBytesInUse + queuedDownloads.front().maxBytes <= kDownloadBudgetBytes)) {
    QueuedDownload next = std::move(queuedDownloads.front());
    queuedDownloads.pop_front();
    downloadBytesInUse += next.maxBytes;
    StartCoroutine(
        AdDownloadHandler(std::move(next.downloadURL), std::move(next.saveURL), next.adType, next.totalFiles));
  }
}

engine::Routine VeltoAds::AdDownloadHandler(std::string downloadURL, std::string saveURL, AdTypes adType,
                                            std::int32_t totalFiles) {

  // A download started by hand, not by a request, is for its format alone
  // and outside the budget.
  const auto [entry, byHand] = downloads.try_emplace(saveURL, Download{kMaxImageBytes, {{adType, totalFiles}}});
  if (entry->second.running) {  // by hand, for a file already coming
    entry->second.waiting.emplace_back(adType, totalFiles);
    co_return;
  }
  entry->second.running = true;
  const std::size_t maxBytes = entry->second.maxBytes;
  // Every format waiting for the file, this one first; none once it ends.
  auto waiting = [this, &saveURL] { return std::move(downloads.extract(saveURL).mapped().waiting); };
  // The file's own project folder: a download that waited for the budget may
  // start when its format has moved on to another project.
  const std::string folder = fs::path(saveURL).parent_path().filename().string();
  std::int32_t project = 0;
  const auto [end, parsed] = std::from_chars(folder.data(), folder.data() + folder.size(), project);
  if (parsed != std::errc{} || end != folder.data() + folder.size() || !CreateProjectFolder(project)) {
    waiting();
    EndDownload(byHand ? 0 : maxBytes);
    co_return;
  }
  // A file the server tagged is only asked about: a 304 says the cached one
  // is still current, and no body comes.
  const CachedFile* tagged = FileExists(saveURL) ? TagOf(saveURL) : nullptr;
  const std::string validator = tagged ? tagged->ETag : std::string();
  auto request = engine::WebRequest::Get(downloadURL);
  if (!validator.empty()) request->SetRequestHeader("If-None-Match", validator);
  request->SetMaxReplyBytes(maxBytes);
  // A large trailer on a slow line takes as long as it takes, as long as its
  // bytes keep coming.
  request->SetTimeouts({.connect = request->timeouts().connect, .total = 0.0f, .stall = downloadStallSeconds});
  request->SendWebRequest();
  co_await engine::WaitFor(*request);
  const bool notModified = request->responseCode() == 304;
  // A 304 to a request that named no file has no file to keep.
  if (request->result() != engine::WebRequest::Result::Success || (notModified && validator.empty())) {
    waiting();
    SharedUtils::ShowWarning_EM("Ads download Failed." + request->error());
    EndDownload(byHand ? 0 : maxBytes);
    co_return;
  }
  if (notModified) {
    request.reset();
    EndDownload(byHand ? 0 : maxBytes);
    RecordTag(saveURL, validator,
              std::chrono::duration_cast<std::chrono::seconds>(clock().time_since_epoch()).count());
    for (auto [format, total] : waiting()) AdRequestCompleted(format, total);
    SharedUtils::ShowWarning_EM("Ads file still current, kept for another week.");
    co_return;
  }
  const std::string etag = request->GetResponseHeader("ETag");
  // Written aside and renamed over the old file, off the main thread: a
  // cut-off download never stands in the cache as a fresh file, and the file
  // counts only once it is in place.
  auto write = engine::Files::ReplaceInBackground(saveURL, std::string(request->data().begin(), request->data().end()));
  // The reply's memory goes now, and with it the download's share of the budget.
  request.reset();
  EndDownload(byHand ? 0 : maxBytes);
  co_await engine::WaitForSecondsRealtime(1.0f);
  co_await engine::WaitFor(*write);
  if (!write->succeeded()) {
    waiting();
    SharedUtils::ShowWarning_EM("Ads download could not be saved: " + write->error());
    co_return;
  }
  RecordTag(saveURL, etag, 0);
  for (auto [format, total] : waiting()) AdRequestCompleted(format, total);
  SharedUtils::ShowWarning_EM("Ads download Complete.");
}

void VeltoAds::AdRequestCompleted(AdTypes adType, std::int32_t TotalFiles) {
  auto format = FormatOf(adType);
  if (!format) return;
  if (++*format->filesCounter != TotalFiles) return;
  *format->ready = true;
  *format->filesCounter = 0;
  if (adType == AdTypes::VIDEO) OnVideoAdReady().Invoke();
  OnAdReady().Invoke(adType);
}

bool VeltoAds::IsFileFresh(double hours) { return hours < kFreshHours; }

bool VeltoAds::FileExists(const std::string& path) { return engine::Files::Exists(path); }

double VeltoAds::HoursSinceFetched(const fs::path& file) const {
  auto fetched = engine::Files::CreationTime(file);
  if (!fetched) return kFreshHours;  // unknown age: fetched again
  if (const CachedFile* tagged = TagOf(file); tagged && tagged->Validated > 0)
    fetched = std::max(*fetched, std::chrono::system_clock::time_point(std::chrono::seconds(tagged->Validated)));
  return std::chrono::duration<double, std::ratio<3600>>(clock() - *fetched).count();
}

std::string VeltoAds::GetPromoText(std::int32_t adIndex) {
  const auto& messages = adData[static_cast<std::size_t>(adIndex)].promoMessage;
  if (!messages || messages->empty()) return {};
  return (*messages)[static_cast<std::size_t>(engine::Random::Range(0, static_cast<int>(messages->size())))];
}
