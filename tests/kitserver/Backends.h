#pragma once
// The two storage backends as the tests hold them to one table of behaviour:
// a SQLite file in a folder of the test, or a database of its own on the
// test's PostgreSQL server. TYPED_TEST_SUITE(Suite, Backends, BackendNames).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <type_traits>

#include "kitserver/PostgresStorage.h"
#include "kitserver/SqliteStorage.h"
#include "tests/kitserver/Harness.h"
#include "tests/kitserver/Postgres.h"

namespace kitserver::test {

class SqliteBackend {
 public:
  static constexpr bool kKeepsFiles = false;
  static int Current() { return SqliteStorage::SchemaVersion(); }
  StorageLocation Location() const { return {StorageLocation::Kind::Sqlite, (dir.Path() / "kit.db").string()}; }

  // Runs `sql` on a connection of its own, as another program would.
  void Exec(const std::string& sql) const {
    sqlite3* db = nullptr;
    sqlite3_open(Location().target.c_str(), &db);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(db);
  }
  // The first column of the first row of `sql`, as text; empty without one.
  std::string Value(const std::string& sql) const {
    sqlite3* db = nullptr;
    sqlite3_open(Location().target.c_str(), &db);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    std::string value;
    if (sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
      value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return value;
  }
  int StoredSchema() const { return std::stoi(Value("PRAGMA user_version")); }
  void SetStoredSchema(int version) const { Exec("PRAGMA user_version = " + std::to_string(version)); }

 private:
  TempDir dir;
};

class PostgresBackend {
 public:
  static constexpr bool kKeepsFiles = true;
  static int Current() { return PostgresStorage::SchemaVersion(); }
  StorageLocation Location() const { return {StorageLocation::Kind::Postgres, conninfo}; }

  void Exec(const std::string& sql) const { PostgresServer::Exec(conninfo, sql); }
  std::string Value(const std::string& sql) const { return PostgresServer::Value(conninfo, sql); }
  int StoredSchema() const { return std::stoi(Value("SELECT version FROM kitserver_schema")); }
  void SetStoredSchema(int version) const {
    Exec("UPDATE kitserver_schema SET version = " + std::to_string(version));
  }

 private:
  std::string conninfo = PostgresServer::Get().NewDatabase();
};

struct BackendNames {
  template <class T>
  static std::string GetName(int) {
    return std::is_same_v<T, SqliteBackend> ? "Sqlite" : "Postgres";
  }
};
using Backends = ::testing::Types<SqliteBackend, PostgresBackend>;

}  // namespace kitserver::test
