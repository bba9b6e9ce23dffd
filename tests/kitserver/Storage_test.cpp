// The SQLite backend: schema migrations and whole-catalogue replacement.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "tests/kitserver/Harness.h"

namespace kitserver::test {
namespace {

int UserVersion(const fs::path& file) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr);
  int version = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int(stmt, 0) : -1;
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return version;
}

// Runs `sql` on a connection of its own, as another program would.
void Exec(const fs::path& file, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
  sqlite3_close(db);
}

void SetUserVersion(const fs::path& file, int version) {
  Exec(file, "PRAGMA user_version = " + std::to_string(version));
}

Catalogue Base() {
  TempDir dir;
  return ReadCatalogueFile(WriteCatalogue(dir.Path(), BaseCatalogue())).catalogue;
}

TEST(SqliteStorageTest, CreatesItsSchemaOnceAndKeepsDataAcrossOpens) {
  TempDir dir;
  const fs::path file = dir.Path() / "new" / "kit.db";
  fs::create_directories(file.parent_path());
  {
    SqliteStorage storage(file);
    storage.ReplaceCatalogue(Base());
    storage.SetSetting("creatives", "/somewhere");
  }
  EXPECT_EQ(UserVersion(file), SqliteStorage::SchemaVersion());
  SqliteStorage again(file);
  EXPECT_EQ(again.ReadCatalogue().projects.size(), 6u);
  EXPECT_EQ(again.Setting("creatives"), "/somewhere");
  EXPECT_FALSE(again.Setting("other"));
}

TEST(SqliteStorageTest, RefusesADatabaseOfANewerSchema) {
  TempDir dir;
  const fs::path file = dir.Path() / "kit.db";
  { SqliteStorage storage(file); }
  SetUserVersion(file, SqliteStorage::SchemaVersion() + 1);
  EXPECT_THROW(SqliteStorage storage(file), StorageError);
}

TEST(SqliteStorageTest, AFailedReplacementLeavesTheOldCatalogue) {
  TempDir dir;
  SqliteStorage storage(dir.Path() / "kit.db");
  storage.ReplaceCatalogue(Base());
  Catalogue broken = Base();
  broken.projects[1].creatives.push_back(broken.projects[1].creatives[0]);  // the same file twice
  EXPECT_THROW(storage.ReplaceCatalogue(broken), StorageError);
  EXPECT_EQ(CatalogueToJson(storage.ReadCatalogue()), CatalogueToJson(Base()));
  ASSERT_TRUE(storage.FindProject(12, Platforms::Google));
}

TEST(SqliteStorageTest, AnswersFromManyThreadsAtOnce) {
  TempDir dir;
  SqliteStorage storage(dir.Path() / "kit.db");
  storage.ReplaceCatalogue(Base());
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto p = storage.FindProject(12, Platforms::UDP);
        if (!p || !p->releasedOnPlatform || !p->testAds) ++wrong;
        const std::int32_t projects[] = {15};
        if (storage.Creatives(projects, Platforms::Google).size() != 4) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

// The version answers tell whether anything may have changed, whoever
// changed it; while nothing changes they stay the same.
TEST(SqliteStorageTest, VersionGrowsWithEveryChangeWhoeverMakesIt) {
  TempDir dir;
  const fs::path file = dir.Path() / "kit.db";
  SqliteStorage storage(file);
  SqliteStorage other(file);
  storage.ReplaceCatalogue(Base());
  struct Case {
    std::string what;
    std::function<void()> change;
    bool grows;
  };
  const std::vector<Case> cases{
      {"nothing", [] {}, false},
      {"a read", [&] { storage.FindProject(12, Platforms::Google); }, false},
      {"a catalogue replaced here", [&] { storage.ReplaceCatalogue(Base()); }, true},
      {"a setting stored here", [&] { storage.SetSetting("creatives", "/here"); }, true},
      {"a catalogue replaced by another connection", [&] { other.ReplaceCatalogue(Base()); }, true},
      {"a setting stored by another connection", [&] { other.SetSetting("creatives", "/there"); }, true},
      {"a statement of another program", [&] { Exec(file, "UPDATE projects SET test_ads = 0"); }, true},
  };
  for (const Case& c : cases) {
    const std::uint64_t before = storage.Version();
    c.change();
    const std::uint64_t after = storage.Version();
    EXPECT_EQ(after > before, c.grows) << c.what;
    EXPECT_GE(after, before) << c.what;
    EXPECT_EQ(storage.Version(), after) << c.what << ", asked again";
  }
}

}  // namespace
}  // namespace kitserver::test
