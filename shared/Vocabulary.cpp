/*
 * Holds the member tables behind the name and number conversions of the enumerations in
 * Vocabulary.h. The templates there, such as EnumName and EnumFromInt, call EnumTable<E>::Members
 * and scan the returned rows from the front; the specialisations at the end tie each enumeration
 * to its table. A new enumerator therefore needs a row here as well: without one, EnumName prints
 * its number and the lookups by name or number return nullopt.
 */
#include "shared/Vocabulary.h"

#include <array>

namespace VeltoInteractive {

using namespace Shared;
using namespace DaviRozIda;
using namespace DaroRorazarad;

namespace {
// N has to be kept equal to the number of rows. Too many rows fail to compile, but too few compile
// and leave trailing rows with value 0 and an empty name. With AdTypes sized 9 for 8 rows,
// EnumFromInt(0) would return a value instead of nullopt.
template <class E, std::size_t N>
using Table = std::array<EnumMember<E>, N>;

constexpr Table<Platforms, 4> kPlatforms{{
    {Platforms::Google, "Google"},
    {Platforms::Apple, "Apple"},
    {Platforms::Amazon, "Amazon"},
    {Platforms::UDP, "UDP"},
}};

constexpr Table<Brands, 4> kBrands{{
    {Brands::ZazuriDavuz, "ZazuriDavuz"},
    {Brands::BrindleStudio, "BrindleStudio"},
    {Brands::Tavemark, "Tavemark"},
    {Brands::OsprinGames, "OsprinGames"},
}};

// The names are single words as declared, so "RolePlaying" is found and "Role Playing" is not.
constexpr Table<ProjectCategory, 17> kProjectCategory{{
    {ProjectCategory::Action, "Action"},
    {ProjectCategory::Adventure, "Adventure"},
    {ProjectCategory::Arcade, "Arcade"},
    {ProjectCategory::Board, "Board"},
    {ProjectCategory::Card, "Card"},
    {ProjectCategory::Casino, "Casino"},
    {ProjectCategory::Casual, "Casual"},
    {ProjectCategory::Education, "Education"},
    {ProjectCategory::Music, "Music"},
    {ProjectCategory::Puzzle, "Puzzle"},
    {ProjectCategory::Racing, "Racing"},
    {ProjectCategory::RolePlaying, "RolePlaying"},
    {ProjectCategory::Simulation, "Simulation"},
    {ProjectCategory::Sports, "Sports"},
    {ProjectCategory::Strategy, "Strategy"},
    {ProjectCategory::Trivia, "Trivia"},
    {ProjectCategory::Word, "Word"},
}};

constexpr Table<Orientation, 2> kOrientation{{
    {Orientation::Landscape, "Landscape"},
    {Orientation::Portrait, "Portrait"},
}};

// Together with kPlacementNames this decodes the kit server's placements:
// AdPlacementsServer::ToAdPlacements returns nullopt when either name is missing from its table.
constexpr Table<PlacementTypes, 3> kPlacementTypes{{
    {PlacementTypes::Network, "Network"},
    {PlacementTypes::CrossPromo, "CrossPromo"},
    {PlacementTypes::Both, "Both"},
}};

constexpr Table<PlacementNames, 7> kPlacementNames{{
    {PlacementNames::MainMenu, "MainMenu"},
    {PlacementNames::LevelSelection, "LevelSelection"},
    {PlacementNames::PlayerSelection, "PlayerSelection"},
    {PlacementNames::LoadingScreen, "LoadingScreen"},
    {PlacementNames::PauseScreen, "PauseScreen"},
    {PlacementNames::LevelComplete, "LevelComplete"},
    {PlacementNames::LevelFailed, "LevelFailed"},
}};

// Upper case is part of the name: "ICON" is found here, while "Icon" is a SyncTypes name and gives
// nullopt. As the numbers start at 1, a row's index is one less than its value.
constexpr Table<AdTypes, 8> kAdTypes{{
    {AdTypes::ICON, "ICON"},
    {AdTypes::INTERSTITIAL, "INTERSTITIAL"},
    {AdTypes::NATIVE, "NATIVE"},
    {AdTypes::VIDEO, "VIDEO"},
    {AdTypes::BANNER, "BANNER"},
    {AdTypes::REWARDED, "REWARDED"},
    {AdTypes::INTERSTITIALVIDEO, "INTERSTITIALVIDEO"},
    {AdTypes::NATIVEVIDEO, "NATIVEVIDEO"},
}};

constexpr Table<GameMode, 2> kGameMode{{
    {GameMode::LevelMode, "LevelMode"},
    {GameMode::SurvivalMode, "SurvivalMode"},
}};

// The last row has index 8 but value 9, so a row must be found by its value and not by indexing.
// EnumFromInt gives SWOSH for 9 and nullopt for 8.
constexpr Table<SoundType, 9> kSoundType{{
    {SoundType::GameSplash, "GameSplash"},
    {SoundType::MenusMusic, "MenusMusic"},
    {SoundType::GamePlayMusic, "GamePlayMusic"},
    {SoundType::LevelComplete, "LevelComplete"},
    {SoundType::LevelFailed, "LevelFailed"},
    {SoundType::ButtonPressed, "ButtonPressed"},
    {SoundType::CountDown, "CountDown"},
    {SoundType::VirtualItemPurchased, "VirtualItemPurchased"},
    {SoundType::SWOSH, "SWOSH"},
}};

// None is a real member, so the number 0 converts to None and not to nullopt.
constexpr Table<ItemPurchaseTypes, 5> kItemPurchaseTypes{{
    {ItemPurchaseTypes::None, "None"},
    {ItemPurchaseTypes::LevelBased, "LevelBased"},
    {ItemPurchaseTypes::VirtualItem, "VirtualItem"},
    {ItemPurchaseTypes::CurrencyItem, "CurrencyItem"},
    {ItemPurchaseTypes::VirtualOrCurrencyItem, "VirtualOrCurrencyItem"},
}};

constexpr Table<CurrencyTypes, 2> kCurrencyTypes{{
    {CurrencyTypes::Coins, "Coins"},
    {CurrencyTypes::Other, "Other"},
}};

constexpr Table<RewardMultipliers, 2> kRewardMultipliers{{
    {RewardMultipliers::Level, "Level"},
    {RewardMultipliers::Score, "Score"},
}};

constexpr Table<CampaignType, 4> kCampaignType{{
    {CampaignType::LocalCampaign, "LocalCampaign"},
    {CampaignType::BrandCampaign, "BrandCampaign"},
    {CampaignType::CategoryCampaign, "CategoryCampaign"},
    {CampaignType::UniversalCampaign, "UniversalCampaign"},
}};

// BANNER is also a member of AdTypes, where its number is 5 and not 3; the enumeration given as
// template argument decides which table is searched.
constexpr Table<BannerSizes, 4> kBannerSizes{{
    {BannerSizes::LARGE, "LARGE"},
    {BannerSizes::RECTANGLE, "RECTANGLE"},
    {BannerSizes::BANNER, "BANNER"},
    {BannerSizes::SMART, "SMART"},
}};
}  // namespace

// Defines the Members specialisation that the header declares for E. The returned span only points
// at the table, which stays valid because the tables have static storage duration.
#define SR_ENUM_TABLE(E, table) \
  template <>                   \
  std::span<const EnumMember<E>> EnumTable<E>::Members() { return table; }

// Each specialisation declared in the header needs its line here, or code that converts that
// enumeration fails to link. The short names resolve through the using directives above.
SR_ENUM_TABLE(Platforms, kPlatforms)
SR_ENUM_TABLE(Brands, kBrands)
SR_ENUM_TABLE(ProjectCategory, kProjectCategory)
SR_ENUM_TABLE(Orientation, kOrientation)
SR_ENUM_TABLE(PlacementTypes, kPlacementTypes)
SR_ENUM_TABLE(PlacementNames, kPlacementNames)
SR_ENUM_TABLE(AdTypes, kAdTypes)
SR_ENUM_TABLE(GameMode, kGameMode)
SR_ENUM_TABLE(SoundType, kSoundType)
SR_ENUM_TABLE(ItemPurchaseTypes, kItemPurchaseTypes)
SR_ENUM_TABLE(CurrencyTypes, kCurrencyTypes)
SR_ENUM_TABLE(RewardMultipliers, kRewardMultipliers)
SR_ENUM_TABLE(CampaignType, kCampaignType)
SR_ENUM_TABLE(BannerSizes, kBannerSizes)

#undef SR_ENUM_TABLE

}  // namespace VeltoInteractive
