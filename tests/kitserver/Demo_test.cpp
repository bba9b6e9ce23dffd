// The demo catalogue in the repository, served to this game's settings.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "shared/SharedUtils.h"
#include "tests/kitserver/Harness.h"

namespace kitserver::test {
namespace {

using VeltoInteractive::Shared::SharedUtils;

const fs::path kAssets = SR_TEST_ASSETS_DIR;
// Built from kAssets, which must stay above it: constants in one file are set up in the order they
// are written.
const fs::path kDemo = kAssets / "demo-catalogue" / "catalogue.json";

// A file that can't be opened reads as empty, and the parser throws on that, so a wrong path fails
// the test at once.
Json ReadJson(const fs::path& file) {
  std::ifstream in(file);
  return Json::parse(in);
}

// Plays the game's requests in their order, with the project and signature from its own settings.
// The answers are judged by the game's SharedUtils, and the siblings named in one reply are what
// the next request asks for.
TEST(DemoCatalogueTest, AnswersThisGameOnEveryPath) {
  Json settings = ReadJson(kAssets / "Resources/VeltoInteractive/DaviRozIda/DAZSettings.json");
  Json mediation = ReadJson(kAssets / "Resources/VeltoInteractive/DaroRorazarad/EMSettings.json");
  const std::string signature = settings["UserSignature"];
  const std::string project = std::to_string(settings["ProjectID"].get<int>());
  // The identifier fetch signs with the mediation settings' signature.
  ASSERT_EQ(mediation["UserSignature"], signature);

  Server server(kDemo);
  // Takes the fields by value, so the signature is added to a copy and the caller's list stays as
  // it was.
  auto post = [&](const std::string& path, std::vector<std::pair<std::string, std::string>> fields) {
    fields.push_back({"Signature", signature});
    return server.Reply(path, fields);
  };
  std::string record =
      post("/daz/fetchproject.php", {{"ProjectId", project}, {"Version", "0.1.0"}, {"Platform", "Google"}});
  EXPECT_FALSE(SharedUtils::HasError_DAZ(record, false)) << record;
  EXPECT_EQ(Json::parse(record)["ShowCrossPromo"], true);
  for (std::string platform : {"Google", "Apple", "Amazon", "UDP"}) {
    std::string table = post("/daz/fetchadplacements.php", {{"ProjectId", project}, {"Platform", platform}});
    EXPECT_FALSE(SharedUtils::HasError_DAZ(table, true)) << table;
    EXPECT_EQ(Json::parse(table)["Data"].size(), 7u) << platform;
    std::string ids = post("/em/fetchServerAdIds.php", {{"ProjectId", project}, {"Platform", platform}});
    // The game gets this reply as lines of text, so the single line break is part of the format.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), '\n'), 1) << ids;
  }

  std::string list =
      post("/veltoads/scripts/fetchcpproject.php",
           {{"ProjectId", project}, {"Platform", "Google"}, {"Brand", "ZazuriDavuz"}, {"Category", "Action"}});
  ASSERT_FALSE(SharedUtils::HasError_EM(list)) << list;
  // Only the first line is JSON. The parser would refuse any text behind it, so the reply is cut
  // at the line break.
  Json siblings = Json::parse(list.substr(0, list.find('\n')))["Data"];
  ASSERT_EQ(siblings.size(), 4u);

  // The fields are numbered from 1: four siblings give Count 4 and ProjectId1 to ProjectId4.
  std::vector<std::pair<std::string, std::string>> fields{{"Platform", "Google"},
                                                          {"Count", std::to_string(siblings.size())}};
  for (std::size_t i = 0; i < siblings.size(); ++i)
    fields.push_back({"ProjectId" + std::to_string(i + 1), std::to_string(siblings[i]["Id"].get<int>())});
  std::string creatives = post("/veltoads/scripts/fetchcpadurl.php", fields);
  ASSERT_FALSE(SharedUtils::HasError_EM(creatives)) << creatives;

  // Every sibling has an icon, two or three images and one or two videos
  // of each video format, and every file downloads with its type.
  std::map<int, std::map<int, int>> kinds;
  const Json records = Json::parse(creatives);
  for (const Json& c : records["Data"]) {
    // Counts by project and ad type. A missing entry starts at zero, so a type the catalogue lacks
    // reads as 0 below and fails its lower bound.
    kinds[c["Project"]][c["AdType"]]++;
    auto res = server.Client().Get(("/veltoads/ads/" + c["FileLink"].get<std::string>()).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200) << c["FileLink"];
    // A file that is empty or only a stub would pass the status check but not this one.
    EXPECT_GT(res->body.size(), 10'000u) << c["FileLink"];
    EXPECT_THAT(res->get_header_value("Content-Type"), ::testing::AnyOf("image/png", "image/jpeg", "video/mp4"));
  }
  ASSERT_EQ(kinds.size(), 4u);
  for (auto& [number, count] : kinds) {
    EXPECT_EQ(count[1], 1) << number;
    EXPECT_THAT(count[2], ::testing::AllOf(::testing::Ge(2), ::testing::Le(3))) << number;
    // This type has no upper bound, unlike the others.
    EXPECT_THAT(count[4], ::testing::Ge(1)) << number;
    EXPECT_THAT(count[7], ::testing::AllOf(::testing::Ge(1), ::testing::Le(2))) << number;
  }
}

TEST(DemoCatalogueTest, StaysSmall) {
  std::uintmax_t total = 0;
  // Goes through every folder below the catalogue and counts the catalogue file itself too.
  // Folders have no size of their own to add.
  for (const auto& entry : fs::recursive_directory_iterator(kDemo.parent_path()))
    if (entry.is_regular_file()) total += entry.file_size();
  // 3 MiB, or 3,145,728 bytes, is already too much: the total must stay below it.
  EXPECT_LT(total, 3u * 1024 * 1024);
}

}  // namespace
}  // namespace kitserver::test
