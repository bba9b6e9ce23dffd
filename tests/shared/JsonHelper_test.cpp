/*
 * Checks that arrays are written to JSON as an object with the single key "Data", and that reading
 * accepts this form alone and otherwise returns nothing.
 */
#include "shared/JsonHelper.h"

#include <gtest/gtest.h>

namespace {

struct Entry {
  int Project = 0;
  // One visitor names the field for both writing and reading.
  void Fields(engine::FieldVisitor& v) { v("Project", Project); }
};

TEST(JsonHelper, ArraysTravelUnderData) {
  const std::vector<Entry> entries = {{12}, {15}};
  EXPECT_EQ(JsonHelper::ToJson(entries), R"({"Data":[{"Project":12},{"Project":15}]})");
  // Position 1 means the line break follows the opening brace directly, with "Data" indented by
  // four spaces.
  EXPECT_EQ(JsonHelper::ToJson(entries, true).find("\n    \"Data\""), 1u);

  auto back = JsonHelper::FromJson<Entry>(R"({"Data":[{"Project":12},{"Project":15}]})");
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 2u);
  EXPECT_EQ((*back)[1].Project, 15);
}

TEST(JsonHelper, EmptyDataIsAnEmptyArrayAndNoDataIsNone) {
  auto empty = JsonHelper::FromJson<Entry>(R"({"Data":[]})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_FALSE(JsonHelper::FromJson<Entry>("{}"));
  EXPECT_FALSE(JsonHelper::FromJson<Entry>(R"({"data":[]})"));
  // Replies that are not the wrapped form are no arrays either.
  EXPECT_FALSE(JsonHelper::FromJson<Entry>("Sorry, project not found"));
  EXPECT_FALSE(JsonHelper::FromJson<Entry>(R"([{"Project":1}])"));
  EXPECT_FALSE(JsonHelper::FromJson<Entry>(R"({"Data":"none"})"));
  // One element of the wrong type rejects the whole array; the valid entry is not kept.
  EXPECT_FALSE(JsonHelper::FromJson<Entry>(R"({"Data":[{"Project":1}, 5]})"));
}

}  // namespace
