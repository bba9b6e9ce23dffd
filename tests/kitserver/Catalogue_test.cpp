// Reading catalogue files: every mistake is reported with its line and field.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/kitserver/Harness.h"

namespace kitserver::test {
namespace {

// The text of line `n` (from 1) of `text`.
std::string Line(const std::string& text, int n) {
  std::istringstream in(text);
  std::string line;
  // The reading happens in the condition, so the body is empty. With n at 0, which is what atoi
  // yields for a message without a line number, the result stays empty and the search for the
  // expected text in it fails.
  for (int i = 0; i < n && std::getline(in, line); ++i) {
  }
  return line;
}

// One faulty catalogue and the report expected for it. The edit is applied to a fresh copy of the
// base catalogue.
struct BadCatalogue {
  std::string what;
  std::function<void(Json&)> edit;
  std::string field;    // the field named in the message
  std::string message;  // part of the message
  // A field that is absent has no line of its own, so the missing name expects the opening brace
  // of its project instead.
  std::string onLine;   // text of the line the message points to
};

TEST(CatalogueTest, MistakesAreReportedWithTheirLineAndField) {
  // Each edit breaks the base catalogue, which other tests here read without an error, so a
  // refusal comes from the edit. Indexes in the field paths count from 0: Projects[1] is project
  // 15, whose creatives must lie under "15/".
  const std::vector<BadCatalogue> cases{
      {"unknown brand", [](Json& c) { c["Projects"][1]["Brand"] = "Bogus"; }, "Projects[1].Brand",
       "must be one of ZazuriDavuz, BrindleStudio, Tavemark, OsprinGames", "\"Bogus\""},
      {"unknown placement type",
       [](Json& c) { c["Projects"][0]["Placements"]["Google"][1]["PlacementType"] = "Sometimes"; },
       "Projects[0].Placements.Google[1].PlacementType", "must be one of Network, CrossPromo, Both", "Sometimes"},
      {"signature in the clear", [](Json& c) { c["Projects"][2]["SignatureSha256"] = SignatureOf(17); },
       "Projects[2].SignatureSha256", "must be the 64 hex digits of a SHA-256 digest", "SignatureSha256"},
      {"missing name", [](Json& c) { c["Projects"][3].erase("Name"); }, "Projects[3].Name", "is missing", "{"},
      {"misspelt switch", [](Json& c) { c["Projects"][0]["ShowAd"] = true; }, "Projects[0].ShowAd",
       "is not a known field", "ShowAd"},
      {"switch as text", [](Json& c) { c["Projects"][1]["TestAds"] = "yes"; }, "Projects[1].TestAds",
       "must be true or false", "\"yes\""},
      {"number beyond 32 bits",
       [](Json& c) { c["Projects"][0]["Placements"]["UDP"][0]["Use"] = 18446744073709551615u; },
       "Projects[0].Placements.UDP[0].Use", "must be a whole number of 32 bits", "18446744073709551615"},
      {"project number zero", [](Json& c) { c["Projects"][4]["Project"] = 0; }, "Projects[4].Project",
       "must be a positive number", "\"Project\": 0"},
      {"number used twice", [](Json& c) { c["Projects"][5]["Project"] = 20; }, "Projects[5].Project",
       "is used by an earlier project", "\"Project\": 20"},
      {"creative in another project's folder",
       [](Json& c) { c["Projects"][1]["Creatives"][2]["FileLink"] = "12/full.jpg"; },
       "Projects[1].Creatives[2].FileLink", "must be \"15/<file name>\"", "12/full.jpg"},
      {"creative path leaving its folder",
       [](Json& c) { c["Projects"][1]["Creatives"][2]["FileLink"] = "15/../../etc/x.jpg"; },
       "Projects[1].Creatives[2].FileLink", "must be \"15/<file name>\"", "etc/x.jpg"},
      {"network-only format", [](Json& c) { c["Projects"][1]["Creatives"][0]["AdType"] = "REWARDED"; },
       "Projects[1].Creatives[0].AdType", "must be ICON, INTERSTITIAL, VIDEO or INTERSTITIALVIDEO", "REWARDED"},
      {"video that is an image", [](Json& c) { c["Projects"][1]["Creatives"][3]["FileLink"] = "15/clip.png"; },
       "Projects[1].Creatives[3].FileLink", "must be a .mp4 or .webm video", "15/clip.png"},
      {"promoted project missing",
       [](Json& c) {
         // Project 15 exists and 99 does not, so the report must name the second entry,
         // Promotes[1], and not the list as a whole.
         c["Projects"][0]["Promotes"] = {15, 99};
       },
       "Projects[0].Promotes[1]", "names a project that is not in the catalogue", "99"},
      {"promo text the game would refuse",
       [](Json& c) { c["Projects"][1]["PromoTexts"][1] = "You never FAILED so hard"; }, "Projects[1].PromoTexts[1]",
       "holds an error word", "FAILED"},
      {"identifier the game would refuse", [](Json& c) { c["Projects"][0]["Identifiers"][1]["AdKey"] = "Invalid-123"; },
       "Projects[0].Identifiers[1].AdKey", "holds an error word", "Invalid-123"},
      {"unknown identifier name", [](Json& c) { c["Projects"][0]["Identifiers"][0]["Network"] = "IsKey"; },
       "Projects[0].Identifiers[0].Network", "must be one of ISKey", "IsKey"},
      {"banner position", [](Json& c) { c["Projects"][0]["Banners"][1]["BannerPosition"] = 3; },
       "Projects[0].Banners[1].BannerPosition", "must be 1 (top) or 2 (bottom)", "\"BannerPosition\": 3"},
      {"no store", [](Json& c) { c["Projects"][2]["Stores"] = Json::object(); }, "Projects[2].Stores",
       "must name at least one store", "\"Stores\""},
      {"placements of a store not released on",
       [](Json& c) {
         // The JSON library reads these braces as an object with the single key Apple, whose value
         // is a list of one placement.
         c["Projects"][2]["Placements"] = {
             {"Apple", {{{"Placement", "MainMenu"}, {"PlacementType", "Network"}, {"Use", 1}}}}};
       },
       "Projects[2].Placements.Apple", "names a store that is not in Stores", "\"Apple\""},
      {"store address that is no address", [](Json& c) { c["Projects"][1]["Stores"]["Google"] = "market:15"; },
       "Projects[1].Stores.Google", "must be an http or https address", "market:15"},
  };
  // A wrong acceptance is recorded with ADD_FAILURE, which does not leave the test, so the
  // remaining cases still run.
  for (const BadCatalogue& c : cases) {
    Json catalogue = BaseCatalogue();
    c.edit(catalogue);
    const std::string text = catalogue.dump(2);
    try {
      ParseCatalogue(text, "catalogue.json");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const CatalogueError& e) {
      std::string what = e.what();
      EXPECT_THAT(what, ::testing::StartsWith("catalogue.json:")) << c.what;
      // The colons on both sides make the field match in full: a message about Projects[1].Brand
      // does not satisfy a search for Projects[1] alone.
      EXPECT_THAT(what, ::testing::HasSubstr(": " + c.field + ": ")) << c.what;
      EXPECT_THAT(what, ::testing::HasSubstr(c.message)) << c.what;
      // Skips the file name and its colon. atoi then reads the digits and stops at the next colon.
      int line = std::atoi(what.c_str() + std::strlen("catalogue.json:"));
      EXPECT_THAT(Line(text, line), ::testing::HasSubstr(c.onLine)) << c.what << ": " << what;
    }
  }
}

TEST(CatalogueTest, TextThatIsNoJsonIsReportedAtItsLine) {
  std::string text = BaseCatalogue().dump(2);
  // Drop the comma after the first project's name.
  auto at = text.find("\"Name\": \"Smash Runner\",");
  ASSERT_NE(at, std::string::npos);
  // The search text without its comma is as long as the comma's distance from the start of the
  // match, so exactly that one character goes.
  text.erase(at + std::strlen("\"Name\": \"Smash Runner\""), 1);
  int nameLine = 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
  try {
    ParseCatalogue(text, "c.json");
    FAIL() << "accepted";
  } catch (const CatalogueError& e) {
    // The parser stops at the next key, on the line after the name.
    EXPECT_THAT(e.what(), ::testing::StartsWith("c.json:" + std::to_string(nameLine + 1) + ": not valid JSON"));
  }
  EXPECT_THROW(ParseCatalogue("", "c.json"), CatalogueError);
  // Valid JSON, but a list at the top instead of an object, and refused all the same.
  EXPECT_THROW(ParseCatalogue("[]", "c.json"), CatalogueError);
}

// A missing file is named with its line, its field and the folder looked
// in, also when the catalogue was named without a folder.
TEST(CatalogueTest, EveryCreativeFileMustBeThere) {
  TempDir dir;
  WriteCatalogue(dir.Path(), BaseCatalogue());
  // This is the fourth creative of the second project, hence Projects[1].Creatives[3] in the
  // message.
  fs::remove(dir.Path() / "files" / "15" / "clip.mp4");
  // The current folder belongs to the whole process, so it is kept here and put back at the end.
  // Both the recorded failure and the caught error run on to that point.
  const fs::path before = fs::current_path();
  fs::current_path(dir.Path());
  try {
    ReadCatalogueFile("catalogue.json");
    ADD_FAILURE() << "accepted";
  } catch (const CatalogueError& e) {
    // The expression must match the whole message, so its dots and brackets are escaped. The
    // folder is expected as a full path with links resolved, although the catalogue was named
    // without one.
    EXPECT_THAT(e.what(), ::testing::MatchesRegex(
                              "catalogue\\.json:[0-9]+: Projects\\[1\\]\\.Creatives\\[3\\]\\.FileLink: 15/clip\\.mp4 "
                              "is not in " +
                              (fs::canonical(dir.Path()) / "files").string()));
  }
  fs::current_path(before);
}

// A key given twice in one object would leave one of its values unread.
TEST(CatalogueTest, AKeyGivenTwiceIsRefusedWithItsLine) {
  for (const auto& [text, message] : std::vector<std::pair<std::string, std::string>>{
           {"{\"Projects\": [],\n \"Projects\": []}", "c.json:2: Projects: is given twice in its object"},
           {"{\"Projects\": [{\"Project\": 1,\n\n \"Name\": \"a\", \"Project\": 2}]}",
            "c.json:3: Projects[0].Project: is given twice in its object"},
       }) {
    try {
      ParseCatalogue(text, "c.json");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const CatalogueError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
  }
}

// A creative larger than the game takes for its format is refused at
// import, with its file, its size and the cap: images 8 MiB, videos 64 MiB.
TEST(CatalogueTest, ACreativeLargerThanTheGameTakesIsRefused) {
  struct Case {
    std::string link;
    std::uintmax_t size;
    std::string refusal;  // empty: accepted
  };
  // The limits themselves are accepted and one byte more is refused: 8 << 20 is 8388608, and
  // 8388609 fails. The webm of 20 MiB passes although it exceeds the image cap, so the cap follows
  // the kind of file.
  const std::vector<Case> cases{
      {"15/full-a.jpg", 8u << 20, ""},
      {"15/full-a.jpg", (8u << 20) + 1, "15/full-a.jpg is 8388609 bytes, more than the 8388608 (8 MiB)"},
      {"12/icon.png", 9u << 20, "12/icon.png is 9437184 bytes, more than the 8388608 (8 MiB)"},
      {"15/clip.mp4", 64u << 20, ""},
      {"15/clip.mp4", (64u << 20) + 1, "15/clip.mp4 is 67108865 bytes, more than the 67108864 (64 MiB)"},
      {"17/trailer.webm", 20u << 20, ""},
  };
  for (const Case& c : cases) {
    // A new folder for each case, so a file enlarged for one case does not spoil the next.
    TempDir dir;
    fs::path file = WriteCatalogue(dir.Path(), BaseCatalogue());
    fs::resize_file(dir.Path() / "files" / c.link, c.size);  // sparse: no disk taken
    if (c.refusal.empty()) {
      EXPECT_NO_THROW(ReadCatalogueFile(file)) << c.link << " " << c.size;
      continue;
    }
    try {
      ReadCatalogueFile(file);
      ADD_FAILURE() << c.link << " of " << c.size << " bytes accepted";
    } catch (const CatalogueError& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.refusal));
    }
  }
}

TEST(CatalogueTest, ExportReadsBackAsTheSameCatalogue) {
  TempDir dir;
  Catalogue imported = ReadCatalogueFile(WriteCatalogue(dir.Path(), BaseCatalogue())).catalogue;
  // Declared after the folder and therefore destroyed before it, so the store is gone by the time
  // its folder is.
  SqliteStorage storage(dir.Path() / "kit.db");
  storage.ReplaceCatalogue(imported);
  std::string exported = CatalogueToJson(storage.ReadCatalogue());
  // Compares the catalogue that went through the database with the one read from the file, both as
  // JSON text, so a field the export writes but the store loses would show up.
  EXPECT_EQ(exported, CatalogueToJson(imported));
  // Reading the export and writing it again must give the same text, character for character.
  EXPECT_EQ(CatalogueToJson(ParseCatalogue(exported, "export.json")), exported);
  // Signatures leave the server as digests only.
  for (int project : {12, 15, 17, 20, 21, 22}) EXPECT_EQ(exported.find(SignatureOf(project)), std::string::npos);
  // The digest has to be present, so the absence checked above does not come from leaving
  // signatures out altogether.
  EXPECT_THAT(exported, ::testing::HasSubstr(ToHex(DigestOf(SignatureOf(12)))));
}

TEST(SignatureTest, DigestsAreSha256AndHexReadsBoth) {
  // The well-known SHA-256 test value for "abc", which checks the digest against the standard and
  // not just against itself.
  EXPECT_EQ(ToHex(DigestOf("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  auto upper = FromHex("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD");
  // Stops here if the upper-case digits were not read, because the next lines dereference the
  // result.
  ASSERT_TRUE(upper);
  EXPECT_TRUE(SignatureMatches("abc", *upper));
  EXPECT_FALSE(SignatureMatches("abd", *upper));
  EXPECT_FALSE(SignatureMatches("", *upper));
  // Empty, too short, and of the right length but starting with two letters that are no hex
  // digits.
  for (std::string_view bad : {"", "ba78", "zz7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"})
    EXPECT_FALSE(FromHex(bad)) << bad;
}

}  // namespace
}  // namespace kitserver::test
