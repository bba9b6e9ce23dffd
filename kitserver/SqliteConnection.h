#pragma once
// One open handle on the kit server's SQLite file with its prepared
// statements, used by one thread at a time (the stores keep them in a
// ConnectionPool).
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

#include "kitserver/Catalogue.h"

struct sqlite3;
struct sqlite3_stmt;

namespace kitserver {

class SqliteConnection {
 public:
  // Opens (creating when missing) the file, foreign keys on. Throws StorageError.
  explicit SqliteConnection(const std::filesystem::path& file);
  ~SqliteConnection();
  SqliteConnection(const SqliteConnection&) = delete;
  SqliteConnection& operator=(const SqliteConnection&) = delete;

  // Any number of statements without parameters.
  void Exec(std::string_view sql);

  // A prepared statement, kept for the life of the connection; reset and
  // unbound when the Statement goes out of scope.
  class Statement {
   public:
    Statement(SqliteConnection& c, sqlite3_stmt* s) : conn(c), stmt(s) {}
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(int index, std::int64_t value);
    Statement& Bind(int index, std::string_view text);  // copied
    // Not copied: the text must outlive the statement's run.
    Statement& BindKept(int index, std::string_view text);
    Statement& Bind(int index, const Sha256& digest);
    Statement& BindNull(int index);
    // True while a row is available.
    bool Step();
    void Run() {
      while (Step()) {
      }
    }
    std::int32_t Int32(int column) const;
    std::int64_t Int64(int column) const;
    bool Bool(int column) const { return Int32(column) != 0; }
    std::string Text(int column) const;
    Sha256 Digest(int column) const;

   private:
    void Check(int rc);
    SqliteConnection& conn;
    sqlite3_stmt* stmt;
  };

  // `sql` must stay where it is for the life of the connection (a string
  // literal, say): statements are cached by its address.
  Statement Prepare(const char* sql);
  // Rows the last statement inserted, updated or deleted.
  std::int64_t Changes() const;

  sqlite3* db = nullptr;
  std::int64_t dataVersion = -1;  // its last `PRAGMA data_version`; -1 before the first

 private:
  std::unordered_map<const char*, sqlite3_stmt*> statements;
};

// Runs `body` inside one transaction opened with `begin` ("BEGIN IMMEDIATE"
// for a write), rolled back on any exception.
template <class F>
void InTransaction(SqliteConnection& conn, const char* begin, F&& body) {
  conn.Exec(begin);
  try {
    body();
    conn.Exec("COMMIT");
  } catch (...) {
    conn.Exec("ROLLBACK");
    throw;
  }
}

}  // namespace kitserver
