/*
 * Keeps one set of project data per runtime and builds the log lines, reply checks, store links
 * and sync lookups around it. The accessors return references into that set, so a value assigned
 * through them is what the log switch and the store choice read from then on. Until something is
 * assigned, the defaults below apply and the prefixed log lines stay silent. The sync lookups do
 * not use that data: they derive a path, read the record from disk on each call and search its
 * lists.
 */
#include "shared/SharedUtils.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>

#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "engine/core/Runtime.h"
#include "engine/core/Screen.h"
#include "engine/storage/Files.h"
#include "engine/storage/PlayerPrefs.h"
#include "shared/BuildSettings.h"


namespace VeltoInteractive {

using Shared::SharedUtils;

namespace {
// IsSynced compares these names with the SyncType text in the stored record, so respelling one
// stops existing entries from matching.
constexpr std::array<EnumMember<SharedUtils::SyncTypes>, 9> kSyncTypes{{
    {SharedUtils::SyncTypes::Project, "Project"},
    {SharedUtils::SyncTypes::Icon, "Icon"},
    {SharedUtils::SyncTypes::Interstitial, "Interstitial"},
    {SharedUtils::SyncTypes::Placements, "Placements"},
    {SharedUtils::SyncTypes::IdFetch, "IdFetch"},
    {SharedUtils::SyncTypes::NetworkData, "NetworkData"},
    {SharedUtils::SyncTypes::Video, "Video"},
    {SharedUtils::SyncTypes::CPId, "CPId"},
    {SharedUtils::SyncTypes::InterstitialVideo, "InterstitialVideo"},
}};
}  // namespace

// The specialisation sits outside namespace Shared because EnumTable itself is declared in
// VeltoInteractive.
template <>
std::span<const EnumMember<SharedUtils::SyncTypes>> EnumTable<SharedUtils::SyncTypes>::Members() {
  return kSyncTypes;
}

namespace Shared {
namespace {

// Values in force until the project settings are published. They differ from the defaults of
// DAZSettings, which start with ZazuriDavuz and Action, so the order of publishing and reading
// matters.
struct SharedData {
  std::int32_t ProjectID = -1;
  std::string Signature;
  bool EnableLogs = false;
  bool TestAds = false;
  Brands Brand = Brands::OsprinGames;
  Platforms Platform = Platforms::Google;
  ProjectCategory Category = ProjectCategory::Arcade;
};

SharedData& Data() { return engine::RuntimeStatic<SharedData>(); }

constexpr std::string_view kPrefixEM = "RoroVazevizez: ";
constexpr std::string_view kPrefixDAZ = "DaviRozIda: ";

// Every level is written as an ordinary line, and only with logs enabled.
void Write(std::string_view prefix, std::string_view message) {
  // The switch is read on each call, so a change takes effect from the next message.
  if (!Data().EnableLogs) return;
  std::string line(prefix);
  line += message;
  engine::Debug::Log(line);
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // The unsigned char parameter matters: std::tolower is undefined for negative values, which
  // bytes above 127 have where char is signed.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Looks for the words as substrings of the lowercased reply. "Login FAILED" counts as an error
// only with countFailed set, while "Failed: signature mismatch" counts either way, because
// "mismatch" is still searched for.
bool HasErrorWord(std::string_view query, bool countFailed) {
  const std::string text = Lower(query);
  for (std::string_view word : {"failed", "sorry", "invalid", "mismatch"}) {
    if (word == "failed" && !countFailed) continue;
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

std::int32_t& SharedUtils::ProjectID() { return Data().ProjectID; }
std::string& SharedUtils::Signature() { return Data().Signature; }
bool& SharedUtils::EnableLogs() { return Data().EnableLogs; }
bool& SharedUtils::TestAds() { return Data().TestAds; }
Brands& SharedUtils::Brand() { return Data().Brand; }
Platforms& SharedUtils::Platform() { return Data().Platform; }
ProjectCategory& SharedUtils::Category() { return Data().Category; }

void SharedUtils::ShowMessage_EM(std::string_view message) { Write(kPrefixEM, message); }
void SharedUtils::ShowWarning_EM(std::string_view message) { Write(kPrefixEM, message); }
void SharedUtils::ShowError_EM(std::string_view message) { Write(kPrefixEM, message); }
void SharedUtils::ShowMessage_DAZ(std::string_view message) { Write(kPrefixDAZ, message); }
void SharedUtils::ShowWarning_DAZ(std::string_view message) { Write(kPrefixDAZ, message); }
void SharedUtils::ShowError_DAZ(std::string_view message) { Write(kPrefixDAZ, message); }

bool SharedUtils::HasError_EM(std::string_view query) { return HasErrorWord(query, true); }
// The flag is inverted on the way: ignore = true becomes countFailed = false.
bool SharedUtils::HasError_DAZ(std::string_view query, bool ignore) { return HasErrorWord(query, !ignore); }

std::int32_t SharedUtils::GetProjectId() { return Data().ProjectID; }
Platforms SharedUtils::GetCurrentPlatform() { return Data().Platform; }

Orientation SharedUtils::GameOrientation() {
  auto o = engine::Screen::orientation();
  return o == engine::ScreenOrientation::Portrait || o == engine::ScreenOrientation::PortraitUpsideDown
             ? Orientation::Portrait
             : Orientation::Landscape;
}

// Only a stored value of exactly 1 counts as consent.
bool SharedUtils::GDPRConsent() { return engine::PlayerPrefs::GetInt("ConsentGiven") == 1; }

void SharedUtils::OpenAppURL(std::string_view appID) {
  // Stays empty unless a store case below sets it, which the check after the switch relies on.
  std::string_view prefix;
  switch (Data().Platform) {
    case Platforms::Google:
      prefix = BuildSettings::GooglePlayAppPage();
      break;
    case Platforms::Apple:
      prefix = BuildSettings::AppleAppLink();
      break;
    case Platforms::Amazon:
      prefix = BuildSettings::AmazonAppLink();
      break;
    case Platforms::UDP:
      return;
  }
  // Without a store address the bare app id would be handed to OpenURL, so nothing is opened.
  if (prefix.empty()) return;
  engine::Application::OpenURL(std::string(prefix) + std::string(appID));
}

// The record lives beside the data directory, not in it: "/data/game/files" gives
// "/data/game/ProjectSettings/ProjectMeta.asset".
std::string SharedUtils::GetSavePath() {
  std::filesystem::path data = engine::Application::persistentDataPath();
  // For "/data/game/files/" the first parent_path only drops the slash. Without this step the one
  // below would do just that, and the folder would end up inside the data directory.
  if (!data.has_filename()) data = data.parent_path();  // a trailing separator
  const std::string folder = data.parent_path().string() + "/ProjectSettings";
  return (std::filesystem::path(folder) / "ProjectMeta.asset").string();
}

std::optional<ProjectMeta> SharedUtils::GetMeta() {
  const std::string path = GetSavePath();
  auto text = engine::Files::ReadAll(path);
  // A file that cannot be read yields nullopt without a log line, unlike a malformed one.
  if (!text) return std::nullopt;
  ProjectMeta meta;
  if (!engine::JsonUtility::FromJsonOverwrite(*text, meta)) {
    // Logged directly rather than through ShowError_DAZ, so it does not depend on EnableLogs.
    engine::Debug::LogError("The project-sync record " + path + " is not a JSON object");
    return std::nullopt;
  }
  return meta;
}

// Without a readable record nothing counts as synced. The flag isInterstitial picks the list, not
// the type: (Video, "Google", true) searches AdCompleted for an entry with "Video" and "Google".
// The platform must match in letter case too.
bool SharedUtils::IsSynced(SyncTypes syncType, std::string_view platform, bool isInterstitial) {
  auto meta = GetMeta();
  if (!meta) return false;
  const std::string type = EnumName(syncType);
  // Generic because the two lists hold different entry types that share these field names.
  auto matches = [&](const auto& entry) { return entry.SyncType == type && entry.Platform == platform; };
  if (isInterstitial) return std::ranges::any_of(meta->AdCompleted, matches);
  return std::ranges::any_of(meta->CheckList, matches);
}

}  // namespace Shared
}  // namespace VeltoInteractive
