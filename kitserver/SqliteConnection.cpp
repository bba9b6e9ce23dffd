/*
 * Wraps one SQLite handle and turns its error codes into StorageError. Prepare() compiles a
 * statement once and lends it out as a Statement, which binds values, steps through rows and, when
 * destroyed, leaves the compiled statement ready for the next loan. Two live Statements for the
 * same SQL address would share one cursor and its bindings, so one must be gone before the next is
 * prepared.
 */
#include "kitserver/SqliteConnection.h"

#include <fmt/format.h>
#include <sqlite3.h>

#include <cstring>

#include "kitserver/Storage.h"

namespace kitserver {

namespace {
std::string ErrorText(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }
}  // namespace

SqliteConnection::SqliteConnection(const std::filesystem::path& file) {
  int rc =
      sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // SQLite usually returns a handle even when opening fails. The message belongs to that handle,
    // so it is copied before the close.
    std::string error = ErrorText(db);
    sqlite3_close(db);
    throw StorageError(fmt::format("cannot open {}: {}", file.string(), error));
  }
  sqlite3_busy_timeout(db, 5000);
  // SQLite keeps this switch per connection, and the schema's ON DELETE CASCADE does nothing
  // without it.
  Exec("PRAGMA foreign_keys = ON");
}

SqliteConnection::~SqliteConnection() {
  // sqlite3_close refuses to close a handle that still has unfinalized statements.
  for (auto& [sql, stmt] : statements) sqlite3_finalize(stmt);
  sqlite3_close(db);
}

void SqliteConnection::Exec(std::string_view sql) {
  // sqlite3_exec needs a terminating null, which a string_view does not promise.
  std::string text(sql);
  char* error = nullptr;
  if (sqlite3_exec(db, text.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::string message = error ? error : ErrorText(db);
    sqlite3_free(error);
    throw StorageError(message);
  }
}

SqliteConnection::Statement SqliteConnection::Prepare(const char* sql) {
  auto it = statements.find(sql);
  if (it == statements.end()) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      throw StorageError(ErrorText(db));
    it = statements.emplace(sql, stmt).first;
  }
  return Statement(*this, it->second);
}

std::int64_t SqliteConnection::Changes() const { return sqlite3_changes64(db); }

SqliteConnection::Statement::~Statement() {
  // Without the reset, a SELECT left before its last row would keep its read transaction open. The
  // result code is ignored because it only repeats an error that Step() has already thrown.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
}

SqliteConnection::Statement& SqliteConnection::Statement::Bind(int index, std::int64_t value) {
  Check(sqlite3_bind_int64(stmt, index, value));
  return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::Bind(int index, std::string_view text) {
  Check(sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::BindKept(int index, std::string_view text) {
  Check(sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC));
  return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::Bind(int index, const Sha256& digest) {
  Check(sqlite3_bind_blob(stmt, index, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT));
  return *this;
}

SqliteConnection::Statement& SqliteConnection::Statement::BindNull(int index) {
  Check(sqlite3_bind_null(stmt, index));
  return *this;
}

bool SqliteConnection::Statement::Step() {
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  throw StorageError(ErrorText(conn.db));
}

std::int32_t SqliteConnection::Statement::Int32(int column) const { return sqlite3_column_int(stmt, column); }
std::int64_t SqliteConnection::Statement::Int64(int column) const { return sqlite3_column_int64(stmt, column); }

std::string SqliteConnection::Statement::Text(int column) const {
  // The text is fetched before its length, since the fetch may convert the value and change its
  // size. NULL becomes an empty string.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
  return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column))) : std::string();
}

Sha256 SqliteConnection::Statement::Digest(int column) const {
  Sha256 digest{};
  // The length test keeps memcpy from reading past a shorter blob or from the null pointer of a
  // NULL column.
  if (sqlite3_column_bytes(stmt, column) == static_cast<int>(digest.size()))
    std::memcpy(digest.data(), sqlite3_column_blob(stmt, column), digest.size());
  return digest;
}

void SqliteConnection::Statement::Check(int rc) {
  if (rc != SQLITE_OK) throw StorageError(ErrorText(conn.db));
}

}  // namespace kitserver
