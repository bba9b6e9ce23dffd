// The storage backends, SQLite and PostgreSQL, held to one table of
// behaviour: schema versions, whole-catalogue replacement, versions that
// tell every instance of a change, and the creative files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "kitserver/PostgresStorage.h"
#include "tests/kitserver/Backends.h"
#include "tests/kitserver/Harness.h"
#include "tests/kitserver/Postgres.h"

namespace kitserver::test {
namespace {

using namespace std::chrono_literals;

template <class Backend>
class StorageTest : public ::testing::Test {
 protected:
  std::unique_ptr<Storage> Open(const StorageOptions& options = {}) { return OpenStorage(backend.Location(), options); }

  // The base catalogue with its creative files in a folder of the test.
  CatalogueFile Source(const Json& catalogue = BaseCatalogue()) {
    const fs::path folder = dir.Path() / ("source" + std::to_string(++sources));
    return ReadCatalogueFile(WriteCatalogue(folder, catalogue));
  }

  Backend backend;
  TempDir dir;
  int sources = 0;
};

TYPED_TEST_SUITE(StorageTest, Backends, BackendNames);

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Waits up to `limit` for `done`; true when it came.
template <class F>
bool Within(std::chrono::milliseconds limit, F&& done) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (done()) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
}

TYPED_TEST(StorageTest, CreatesItsSchemaOnceAndKeepsDataAcrossOpens) {
  {
    auto storage = this->Open();
    EXPECT_EQ(storage->Schema().from, 0);
    EXPECT_EQ(storage->Schema().to, TypeParam::Current());
    EXPECT_EQ(storage->Schema().steps.size(), static_cast<std::size_t>(TypeParam::Current()));
    storage->ReplaceCatalogue(this->Source().catalogue);
    storage->SetSetting("creatives", "/somewhere");
  }
  EXPECT_EQ(this->backend.StoredSchema(), TypeParam::Current());
  auto again = this->Open();
  EXPECT_EQ(again->Schema().from, TypeParam::Current());
  EXPECT_TRUE(again->Schema().steps.empty());
  EXPECT_EQ(again->ReadCatalogue().projects.size(), 6u);
  EXPECT_EQ(again->Setting("creatives"), "/somewhere");
  EXPECT_FALSE(again->Setting("other"));
}

// A newer server's database is left exactly as it was: no migration, no
// rewritten schema number, the data untouched.
TYPED_TEST(StorageTest, RefusesADatabaseOfANewerSchemaAndLeavesItAsItWas) {
  this->Open()->ReplaceCatalogue(this->Source().catalogue);
  this->backend.SetStoredSchema(TypeParam::Current() + 1);
  try {
    this->Open();
    ADD_FAILURE() << "opened a database of a newer schema";
  } catch (const StorageError& e) {
    EXPECT_THAT(e.what(), ::testing::HasSubstr("newer than this kitserver's"));
  }
  EXPECT_EQ(this->backend.StoredSchema(), TypeParam::Current() + 1);
  this->backend.SetStoredSchema(TypeParam::Current());
  EXPECT_EQ(CatalogueToJson(this->Open()->ReadCatalogue()), CatalogueToJson(this->Source().catalogue));
}

TYPED_TEST(StorageTest, AFailedReplacementLeavesTheOldCatalogue) {
  auto storage = this->Open();
  const Catalogue base = this->Source().catalogue;
  storage->ReplaceCatalogue(base);
  Catalogue broken = base;
  broken.projects[1].creatives.push_back(broken.projects[1].creatives[0]);  // the same file twice
  EXPECT_THROW(storage->ReplaceCatalogue(broken), StorageError);
  EXPECT_EQ(CatalogueToJson(storage->ReadCatalogue()), CatalogueToJson(base));
  ASSERT_TRUE(storage->FindProject(12, Platforms::Google));
}

TYPED_TEST(StorageTest, AProjectsAnalyticsSecretIsKeptWithItsCatalogue) {
  Json catalogue = BaseCatalogue();
  catalogue["Projects"][0]["AnalyticsSecret"] = "project twelve's analytics key";
  auto storage = this->Open();
  const Catalogue source = this->Source(catalogue).catalogue;
  storage->ReplaceCatalogue(source);
  const Catalogue stored = storage->ReadCatalogue();
  EXPECT_EQ(stored.projects[0].analyticsSecret, "project twelve's analytics key");
  EXPECT_EQ(stored.projects[1].analyticsSecret, "");
  EXPECT_EQ(CatalogueToJson(stored, {}, true), CatalogueToJson(source, {}, true));
  // A catalogue without it takes the project's secret away.
  storage->ReplaceCatalogue(this->Source().catalogue);
  EXPECT_EQ(storage->ReadCatalogue().projects[0].analyticsSecret, "");
}

TYPED_TEST(StorageTest, AnswersFromManyThreadsAtOnce) {
  auto storage = this->Open();
  storage->ReplaceCatalogue(this->Source().catalogue);
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        auto p = storage->FindProject(12, Platforms::UDP);
        if (!p || !p->releasedOnPlatform || !p->testAds) ++wrong;
        const std::int32_t projects[] = {15};
        if (storage->Creatives(projects, Platforms::Google).size() != 4) ++wrong;
      }
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
}

// The version answers tell whether anything may have changed, whoever
// changed it, within a second; while nothing changes they stay the same.
TYPED_TEST(StorageTest, VersionGrowsWithEveryChangeWhoeverMakesIt) {
  auto storage = this->Open();
  auto other = this->Open();  // another instance on the same database
  const Catalogue base = this->Source().catalogue;
  storage->ReplaceCatalogue(base);
  struct Case {
    std::string what;
    std::function<void()> change;
    bool grows;
  };
  const std::vector<Case> cases{
      {"nothing", [] {}, false},
      {"a read", [&] { storage->FindProject(12, Platforms::Google); }, false},
      {"a catalogue replaced here", [&] { storage->ReplaceCatalogue(base); }, true},
      {"a setting stored here", [&] { storage->SetSetting("creatives", "/here"); }, true},
      {"a catalogue replaced by another instance", [&] { other->ReplaceCatalogue(base); }, true},
      {"a setting stored by another instance", [&] { other->SetSetting("creatives", "/there"); }, true},
      {"a statement of another program", [&] { this->backend.Exec("UPDATE projects SET name = 'Renamed'"); }, true},
  };
  for (const Case& c : cases) {
    // Changes of the case before may still be on their way.
    std::this_thread::sleep_for(100ms);
    const std::uint64_t before = storage->Version();
    c.change();
    if (c.grows) {
      EXPECT_TRUE(Within(1000ms, [&] { return storage->Version() > before; })) << c.what;
    } else {
      std::this_thread::sleep_for(100ms);
      EXPECT_EQ(storage->Version(), before) << c.what;
    }
  }
}

// Each reader sees the old catalogue or the new one, on this instance and
// on another, never a mixture.
TYPED_TEST(StorageTest, ReadersSeeTheOldOrTheNewCatalogueNeverAMixture) {
  Json changed = BaseCatalogue();
  for (Json& p : changed["Projects"]) p["PromoTexts"] = {"Changed"};
  changed["Projects"].erase(changed["Projects"].size() - 1);
  const Catalogue catalogues[] = {this->Source().catalogue, this->Source(changed).catalogue};
  const std::string texts[] = {CatalogueToJson(catalogues[0]), CatalogueToJson(catalogues[1])};
  auto writer = this->Open();
  auto reader = this->Open();
  writer->ReplaceCatalogue(catalogues[0]);
  std::atomic<bool> done{false};
  std::atomic<int> reads{0}, mixed{0};
  std::vector<std::thread> readers;
  for (Storage* s : {writer.get(), reader.get()})
    readers.emplace_back([&, s] {
      while (!done) {
        const std::string seen = CatalogueToJson(s->ReadCatalogue());
        if (seen != texts[0] && seen != texts[1]) ++mixed;
        ++reads;
      }
    });
  for (int i = 1; i <= 20; ++i) writer->ReplaceCatalogue(catalogues[i % 2]);
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
}

// An admin's import through one instance is answered by another (its
// replies and its creative files) within one second.
TYPED_TEST(StorageTest, AnImportThroughOneInstanceIsSeenByAnotherWithinASecond) {
  auto importer = this->Open();
  auto serving = this->Open();
  importer->Import(this->Source(), this->dir.Path() / "creatives");
  const std::uint64_t before = serving->Version();
  const std::int32_t smash[] = {12};
  ASSERT_EQ(serving->PromoTexts(smash).at(0).message, "Smash everything in your way!");

  Json changed = BaseCatalogue();
  changed["Projects"][0]["PromoTexts"] = {"Smash it again!"};
  CatalogueFile source = this->Source(changed);
  WriteFile(source.filesFolder / "12/icon.png", "a new icon");
  const auto start = std::chrono::steady_clock::now();
  importer->Import(source, this->dir.Path() / "creatives");
  EXPECT_TRUE(Within(1000ms, [&] { return serving->Version() > before; }))
      << "seen after " << (std::chrono::steady_clock::now() - start) / 1ms << " ms";
  EXPECT_EQ(serving->PromoTexts(smash).at(0).message, "Smash it again!");
  // Served from a folder of its own where the database keeps the files.
  const fs::path folder = TypeParam::kKeepsFiles ? this->dir.Path() / "elsewhere" : this->dir.Path() / "creatives";
  EXPECT_EQ(ReadAll(serving->CreativeFile(folder, "12/icon.png")), "a new icon");
}

TYPED_TEST(StorageTest, ImportedCreativesAreFoundByTheirLinks) {
  auto storage = this->Open();
  const CatalogueFile source = this->Source();
  const fs::path folder = this->dir.Path() / "creatives";
  EXPECT_EQ(storage->Import(source, folder), 8u);
  for (const Project& p : source.catalogue.projects)
    for (const Creative& c : p.creatives) {
      const fs::path file = storage->CreativeFile(folder, c.fileLink);
      EXPECT_EQ(ReadAll(file), CreativeBytes(c.fileLink)) << c.fileLink;
      EXPECT_EQ(file.extension(), fs::path(c.fileLink).extension()) << c.fileLink;
    }
  for (const char* link : {"12/none.png", "12", "../12/icon.png", "/etc/passwd", ""})
    EXPECT_TRUE(storage->CreativeFile(folder, link).empty()) << link;
}

// The database holds each file once, by its digest: a file it holds is not
// sent again, one no creative names any more is dropped.
TEST(PostgresStorageTest, ImportUploadsOnlyTheFilesTheDatabaseLacks) {
  PostgresBackend backend;
  TempDir dir;
  auto storage = OpenStorage(backend.Location());
  const fs::path first = WriteCatalogue(dir.Path() / "a", BaseCatalogue());
  EXPECT_EQ(storage->Import(ReadCatalogueFile(first), {}), 8u);
  EXPECT_EQ(storage->Import(ReadCatalogueFile(first), {}), 0u);

  Json changed = BaseCatalogue();
  changed["Projects"][1]["Creatives"].erase(3);  // 15/clip.mp4 no longer named
  const fs::path second = WriteCatalogue(dir.Path() / "b", changed);
  WriteFile(dir.Path() / "b" / "files" / "12/icon.png", "a new icon");
  EXPECT_EQ(storage->Import(ReadCatalogueFile(second), {}), 1u);
  EXPECT_EQ(PostgresServer::Value(backend.Location().target, "SELECT count(*) FROM creative_files"), "7");
}

// Each instance keeps copies of the files it served within its budget, the
// least recently used out first; a copy gone is fetched again.
TEST(PostgresStorageTest, LocalCopiesStayWithinTheirBudgetLeastRecentlyUsedOutFirst) {
  PostgresBackend backend;
  TempDir dir;
  Json catalogue = BaseCatalogue();
  const fs::path file = WriteCatalogue(dir.Path() / "source", catalogue);
  const std::string big(1000, 'x');
  for (const char* link : {"15/icon.png", "15/full-a.jpg", "15/full-b.jpg"})
    WriteFile(dir.Path() / "source" / "files" / link, big + link);
  OpenStorage(backend.Location())->Import(ReadCatalogueFile(file), {});

  // Room for two of the three.
  auto storage = OpenStorage(backend.Location(), StorageOptions{2100});
  const fs::path copies = dir.Path() / "copies";
  auto held = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(copies)) names.insert(ReadAll(entry.path()).substr(1000));
    return names;
  };
  ASSERT_FALSE(storage->CreativeFile(copies, "15/icon.png").empty());
  ASSERT_FALSE(storage->CreativeFile(copies, "15/full-a.jpg").empty());
  ASSERT_FALSE(storage->CreativeFile(copies, "15/icon.png").empty());  // used again: now the newest
  ASSERT_FALSE(storage->CreativeFile(copies, "15/full-b.jpg").empty());
  EXPECT_EQ(held(), (std::set<std::string>{"15/icon.png", "15/full-b.jpg"}));

  fs::remove(storage->CreativeFile(copies, "15/icon.png"));
  EXPECT_EQ(ReadAll(storage->CreativeFile(copies, "15/icon.png")), big + "15/icon.png");

  // Another run on the same folder takes the copies it finds into account.
  auto restarted = OpenStorage(backend.Location(), StorageOptions{2100});
  ASSERT_FALSE(restarted->CreativeFile(copies, "15/full-a.jpg").empty());
  EXPECT_EQ(held().size(), 2u);
}

// The loss of the database shows at once, without a query per request, and
// everything comes back by itself when the database does.
TEST(PostgresStorageTest, TellsWhenTheDatabaseIsOutOfReachAndComesBackByItself) {
  PostgresBackend backend;
  TempDir dir;
  auto storage = OpenStorage(backend.Location());
  storage->ReplaceCatalogue(ReadCatalogueFile(WriteCatalogue(dir.Path(), BaseCatalogue())).catalogue);
  ASSERT_TRUE(storage->FindProject(12, Platforms::Google));  // a pooled connection, cut below
  EXPECT_FALSE(storage->UnreachableSince());

  PostgresServer::Get().Stop();
  const auto stopped = std::chrono::steady_clock::now();
  EXPECT_TRUE(Within(2000ms, [&] { return storage->UnreachableSince().has_value(); }));
  if (auto since = storage->UnreachableSince()) {
    EXPECT_GE(*since, stopped - 1s);
  }
  EXPECT_THROW(storage->FindProject(12, Platforms::Google), StorageError);
  const std::uint64_t before = storage->Version();

  PostgresServer::Get().Start();
  EXPECT_TRUE(Within(5000ms, [&] { return !storage->UnreachableSince(); }));
  // Changes made meanwhile were not heard: what was kept is stale.
  EXPECT_GT(storage->Version(), before);
  EXPECT_TRUE(storage->FindProject(12, Platforms::Google));
}

TEST(StorageLocationTest, TellsTheBackendFromTheDbText) {
  const std::string existing = "dbname=kitserver-location-test";  // a file in the current folder
  WriteFile(fs::absolute(existing), "");
  using Kind = StorageLocation::Kind;
  const struct {
    std::string text;
    Kind kind;
    std::string target;
  } cases[] = {
      {"kit.db", Kind::Sqlite, "kit.db"},
      {"sqlite:kit.db", Kind::Sqlite, "kit.db"},
      {"sqlite:postgresql://x", Kind::Sqlite, "postgresql://x"},
      {"/var/lib/kit/kit.db", Kind::Sqlite, "/var/lib/kit/kit.db"},
      {"postgresql://kit@db.example:5433/kit", Kind::Postgres, "postgresql://kit@db.example:5433/kit"},
      {"postgres://kit@localhost/kit", Kind::Postgres, "postgres://kit@localhost/kit"},
      {"host=db.example dbname=kit user=kit", Kind::Postgres, "host=db.example dbname=kit user=kit"},
      {"a=b.db", Kind::Sqlite, "a=b.db"},  // no libpq keyword
      {existing, Kind::Sqlite, existing},
      {"dbname=kit", Kind::Postgres, "dbname=kit"},
  };
  for (const auto& c : cases) {
    const StorageLocation location = ParseStorageLocation(c.text);
    EXPECT_EQ(location.kind, c.kind) << c.text;
    EXPECT_EQ(location.target, c.target) << c.text;
  }
  fs::remove(existing);
}

}  // namespace
}  // namespace kitserver::test
