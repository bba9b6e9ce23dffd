// Long outside texts shown in log lines: a bounded prefix with the length.
#include "engine/core/LogExcerpt.h"

#include <gtest/gtest.h>

namespace {

TEST(LogExcerpt, ShortTextsAreKeptWholeLongOnesCutWithTheirLength) {
  struct Case {
    std::string text;
    std::size_t keep;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"", 10, ""},
      {"Invalid signature", 17, "Invalid signature"},
      {"Invalid signature", 7, "Invalid... (17 bytes)"},
      {std::string(100 * 1024 * 1024, ' '), 3, "   ... (104857600 bytes)"},
      // "é" is two bytes: the cut falls before it, not inside it.
      {"caf\xC3\xA9 au lait", 4, "caf... (13 bytes)"},
      {"caf\xC3\xA9 au lait", 5, "caf\xC3\xA9... (13 bytes)"},
      {"\xE2\x82\xAC\xE2\x82\xAC", 2, "... (6 bytes)"},
  };
  for (const Case& c : cases) EXPECT_EQ(engine::LogExcerpt(c.text, c.keep), c.shown) << c.keep;
}

TEST(LogExcerpt, TheDefaultKeepsALogLineShort) {
  const std::string record = R"({"Data":[)" + std::string(1 << 20, '[') + "]}";
  const std::string shown = engine::LogExcerpt(record);
  EXPECT_LT(shown.size(), 300u);
  EXPECT_TRUE(shown.starts_with(R"({"Data":[[[)")) << shown;
  EXPECT_TRUE(shown.ends_with("... (1048587 bytes)")) << shown;
}

}  // namespace
