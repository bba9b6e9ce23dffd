/*
 * Pins the enumerations' names and numbers by turning them both ways and comparing with tables
 * written out by hand. ExpectMembers walks one enumeration beside its table and tries the listing,
 * number to name, name to value and number to value. The first test feeds it the tables, and the
 * other two cover input that must be turned down: near-miss names and numbers outside the tables.
 * The tests share no state, so they can run in any order.
 */
#include "shared/Vocabulary.h"

#include <gtest/gtest.h>

namespace {

using namespace VeltoInteractive;
using namespace VeltoInteractive::Shared;
using namespace VeltoInteractive::DaviRozIda;
using namespace VeltoInteractive::DaroRorazarad;

// Names and numbers are data formats: each table is checked in full against
// the values the server, the settings assets and the logs rely on.
template <class E>
void ExpectMembers(std::initializer_list<std::pair<int, const char*>> expected) {
  auto members = EnumMembers<E>();
  // The sizes must agree before the loop, since members[i] is indexed by the table's length. A
  // member added without a row here fails at this point. ASSERT leaves only this helper, so the
  // caller still goes on to the next table.
  ASSERT_EQ(members.size(), expected.size());
  std::size_t i = 0;
  for (auto [number, name] : expected) {
    // Rows are matched by position, so the table has to follow the order in which EnumMembers
    // lists the members, not just hold the same pairs.
    EXPECT_EQ(EnumToInt(members[i].value), number) << name;
    EXPECT_EQ(members[i].name, name);
    EXPECT_EQ(EnumName(static_cast<E>(number)), name);
    EXPECT_EQ(EnumFromName<E>(name), static_cast<E>(number)) << name;
    EXPECT_EQ(EnumFromInt<E>(number), static_cast<E>(number)) << name;
    ++i;
  }
}

TEST(Vocabulary, EveryEnumerationHasItsMembersNamesAndNumbers) {
  ExpectMembers<Platforms>({{0, "Google"}, {1, "Apple"}, {2, "Amazon"}, {3, "UDP"}});
  ExpectMembers<Brands>({{0, "ZazuriDavuz"}, {1, "BrindleStudio"}, {2, "Tavemark"}, {3, "OsprinGames"}});
  ExpectMembers<ProjectCategory>({{0, "Action"},
                                  {1, "Adventure"},
                                  {2, "Arcade"},
                                  {3, "Board"},
                                  {4, "Card"},
                                  {5, "Casino"},
                                  {6, "Casual"},
                                  {7, "Education"},
                                  {8, "Music"},
                                  {9, "Puzzle"},
                                  {10, "Racing"},
                                  {11, "RolePlaying"},
                                  {12, "Simulation"},
                                  {13, "Sports"},
                                  {14, "Strategy"},
                                  {15, "Trivia"},
                                  {16, "Word"}});
  ExpectMembers<Orientation>({{0, "Landscape"}, {1, "Portrait"}});
  ExpectMembers<PlacementTypes>({{0, "Network"}, {1, "CrossPromo"}, {2, "Both"}});
  ExpectMembers<PlacementNames>({{0, "MainMenu"},
                                 {1, "LevelSelection"},
                                 {2, "PlayerSelection"},
                                 {3, "LoadingScreen"},
                                 {4, "PauseScreen"},
                                 {5, "LevelComplete"},
                                 {6, "LevelFailed"}});
  // Numbering starts at 1 here, so row 0 holds number 1; position and number are separate things.
  ExpectMembers<AdTypes>({{1, "ICON"},
                          {2, "INTERSTITIAL"},
                          {3, "NATIVE"},
                          {4, "VIDEO"},
                          {5, "BANNER"},
                          {6, "REWARDED"},
                          {7, "INTERSTITIALVIDEO"},
                          {8, "NATIVEVIDEO"}});
  ExpectMembers<GameMode>({{0, "LevelMode"}, {1, "SurvivalMode"}});
  // The numbers skip 8: the ninth row, at index 8, is SWOSH with number 9. Closing the gap would
  // change SWOSH's number and fail this row.
  ExpectMembers<SoundType>({{0, "GameSplash"},
                            {1, "MenusMusic"},
                            {2, "GamePlayMusic"},
                            {3, "LevelComplete"},
                            {4, "LevelFailed"},
                            {5, "ButtonPressed"},
                            {6, "CountDown"},
                            {7, "VirtualItemPurchased"},
                            {9, "SWOSH"}});
  ExpectMembers<ItemPurchaseTypes>(
      {{0, "None"}, {1, "LevelBased"}, {2, "VirtualItem"}, {3, "CurrencyItem"}, {4, "VirtualOrCurrencyItem"}});
  ExpectMembers<CurrencyTypes>({{0, "Coins"}, {1, "Other"}});
  ExpectMembers<RewardMultipliers>({{0, "Level"}, {1, "Score"}});
  ExpectMembers<CampaignType>(
      {{0, "LocalCampaign"}, {1, "BrandCampaign"}, {2, "CategoryCampaign"}, {3, "UniversalCampaign"}});
  ExpectMembers<BannerSizes>({{1, "LARGE"}, {2, "RECTANGLE"}, {3, "BANNER"}, {4, "SMART"}});
}

TEST(Vocabulary, NamesMatchExactlyCaseIncluded) {
  EXPECT_EQ(EnumFromName<Platforms>("UDP"), Platforms::UDP);
  // A failed lookup gives a result that tests as false, so callers can tell it from a real member,
  // even one numbered 0 such as Google.
  EXPECT_FALSE(EnumFromName<Platforms>("udp"));
  EXPECT_FALSE(EnumFromName<Platforms>("google"));
  // The trailing space counts: names are not trimmed before they are compared.
  EXPECT_FALSE(EnumFromName<Platforms>("Google "));
  EXPECT_FALSE(EnumFromName<Platforms>(""));
  EXPECT_FALSE(EnumFromName<AdTypes>("Icon"));
  EXPECT_FALSE(EnumFromName<Brands>("zazuridavuz"));
}

TEST(Vocabulary, NumbersThatNoMemberHasAreRefused) {
  // Zero is refused where numbering starts at 1, so a zeroed field does not turn into ICON.
  EXPECT_FALSE(EnumFromInt<AdTypes>(0));
  EXPECT_FALSE(EnumFromInt<BannerSizes>(0));
  EXPECT_FALSE(EnumFromInt<SoundType>(8));
  // UDP is 3, so 4 is the first number past the end; -1 checks the other side.
  EXPECT_FALSE(EnumFromInt<Platforms>(4));
  EXPECT_FALSE(EnumFromInt<Platforms>(-1));
  // An unlisted value still prints, as its number.
  EXPECT_EQ(EnumName(static_cast<SoundType>(8)), "8");
}

}  // namespace
