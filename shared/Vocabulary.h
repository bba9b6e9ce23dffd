#pragma once
// The enumerations shared by the game kit, the mediation layer and the
// cross-promotion system, with their conversions to and from member names
// and integers. Member names cross the system's boundary (form fields, log
// lines, analytics identifiers, prompts), so they are spelled exactly as
// declared, case included.
//
// Standard library only: the kit server links this too.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace VeltoInteractive {

namespace Shared {

enum class Platforms : std::int32_t { Google = 0, Apple = 1, Amazon = 2, UDP = 3 };

enum class Brands : std::int32_t { ZazuriDavuz = 0, BrindleStudio = 1, Tavemark = 2, OsprinGames = 3 };

enum class ProjectCategory : std::int32_t {
  Action = 0,
  Adventure = 1,
  Arcade = 2,
  Board = 3,
  Card = 4,
  Casino = 5,
  Casual = 6,
  Education = 7,
  Music = 8,
  Puzzle = 9,
  Racing = 10,
  RolePlaying = 11,
  Simulation = 12,
  Sports = 13,
  Strategy = 14,
  Trivia = 15,
  Word = 16,
};

enum class Orientation : std::int32_t { Landscape = 0, Portrait = 1 };

enum class PlacementTypes : std::int32_t { Network = 0, CrossPromo = 1, Both = 2 };

enum class PlacementNames : std::int32_t {
  MainMenu = 0,
  LevelSelection = 1,
  PlayerSelection = 2,
  LoadingScreen = 3,
  PauseScreen = 4,
  LevelComplete = 5,
  LevelFailed = 6,
};

// Numbered from 1: there is no format 0.
enum class AdTypes : std::int32_t {
  ICON = 1,
  INTERSTITIAL = 2,
  NATIVE = 3,
  VIDEO = 4,
  BANNER = 5,
  REWARDED = 6,
  INTERSTITIALVIDEO = 7,
  NATIVEVIDEO = 8,
};

}  // namespace Shared

namespace DaviRozIda {

enum class GameMode : std::int32_t { LevelMode = 0, SurvivalMode = 1 };

// 8 is unused: SWOSH is 9.
enum class SoundType : std::int32_t {
  GameSplash = 0,
  MenusMusic = 1,
  GamePlayMusic = 2,
  LevelComplete = 3,
  LevelFailed = 4,
  ButtonPressed = 5,
  CountDown = 6,
  VirtualItemPurchased = 7,
  SWOSH = 9,
};

enum class ItemPurchaseTypes : std::int32_t {
  None = 0,
  LevelBased = 1,
  VirtualItem = 2,
  CurrencyItem = 3,
  VirtualOrCurrencyItem = 4,
};

enum class CurrencyTypes : std::int32_t { Coins = 0, Other = 1 };

enum class RewardMultipliers : std::int32_t { Level = 0, Score = 1 };

enum class CampaignType : std::int32_t {
  LocalCampaign = 0,
  BrandCampaign = 1,
  CategoryCampaign = 2,
  UniversalCampaign = 3,
};

}  // namespace DaviRozIda

namespace DaroRorazarad {

// Numbered from 1.
enum class BannerSizes : std::int32_t { LARGE = 1, RECTANGLE = 2, BANNER = 3, SMART = 4 };

}  // namespace DaroRorazarad

template <class E>
struct EnumMember {
  E value;
  std::string_view name;
};

// Each enumeration's one table of members, used by both directions of every
// conversion. Defined in Vocabulary.cpp.
template <class E>
struct EnumTable {
  static std::span<const EnumMember<E>> Members();
};

template <>
std::span<const EnumMember<Shared::Platforms>> EnumTable<Shared::Platforms>::Members();
template <>
std::span<const EnumMember<Shared::Brands>> EnumTable<Shared::Brands>::Members();
template <>
std::span<const EnumMember<Shared::ProjectCategory>> EnumTable<Shared::ProjectCategory>::Members();
template <>
std::span<const EnumMember<Shared::Orientation>> EnumTable<Shared::Orientation>::Members();
template <>
std::span<const EnumMember<Shared::PlacementTypes>> EnumTable<Shared::PlacementTypes>::Members();
template <>
std::span<const EnumMember<Shared::PlacementNames>> EnumTable<Shared::PlacementNames>::Members();
template <>
std::span<const EnumMember<Shared::AdTypes>> EnumTable<Shared::AdTypes>::Members();
template <>
std::span<const EnumMember<DaviRozIda::GameMode>> EnumTable<DaviRozIda::GameMode>::Members();
template <>
std::span<const EnumMember<DaviRozIda::SoundType>> EnumTable<DaviRozIda::SoundType>::Members();
template <>
std::span<const EnumMember<DaviRozIda::ItemPurchaseTypes>> EnumTable<DaviRozIda::ItemPurchaseTypes>::Members();
template <>
std::span<const EnumMember<DaviRozIda::CurrencyTypes>> EnumTable<DaviRozIda::CurrencyTypes>::Members();
template <>
std::span<const EnumMember<DaviRozIda::RewardMultipliers>> EnumTable<DaviRozIda::RewardMultipliers>::Members();
template <>
std::span<const EnumMember<DaviRozIda::CampaignType>> EnumTable<DaviRozIda::CampaignType>::Members();
template <>
std::span<const EnumMember<DaroRorazarad::BannerSizes>> EnumTable<DaroRorazarad::BannerSizes>::Members();

template <class E>
concept KitEnum = std::is_enum_v<E>;

template <KitEnum E>
constexpr std::int32_t EnumToInt(E value) {
  return static_cast<std::int32_t>(value);
}

// The member with that number; nullopt for a number no member has.
template <KitEnum E>
std::optional<E> EnumFromInt(std::int32_t number) {
  for (const auto& m : EnumTable<E>::Members())
    if (EnumToInt(m.value) == number) return m.value;
  return std::nullopt;
}

// The member's name; a value that is no member prints as its number.
template <KitEnum E>
std::string EnumName(E value) {
  for (const auto& m : EnumTable<E>::Members())
    if (m.value == value) return std::string(m.name);
  return std::to_string(EnumToInt(value));
}

// The member spelled exactly so (case included); nullopt otherwise.
template <KitEnum E>
std::optional<E> EnumFromName(std::string_view name) {
  for (const auto& m : EnumTable<E>::Members())
    if (m.name == name) return m.value;
  return std::nullopt;
}

template <KitEnum E>
std::span<const EnumMember<E>> EnumMembers() {
  return EnumTable<E>::Members();
}

}  // namespace VeltoInteractive
