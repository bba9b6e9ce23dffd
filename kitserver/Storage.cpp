/*
 * Turns the text of a database option into a StorageLocation, then opens the catalogue or the
 * event store of the backend it names. ParseStorageLocation() goes by prefix first, then by what
 * is on disk, and takes whatever is left as a SQLite path. Both Open functions look at the
 * location's kind alone.
 */
#include "kitserver/Storage.h"

#include <libpq-fe.h>

#include "kitserver/PostgresEventStore.h"
#include "kitserver/PostgresStorage.h"
#include "kitserver/SqliteEventStore.h"
#include "kitserver/SqliteStorage.h"

namespace kitserver {

namespace {
// True for a libpq key-value string: every word a known keyword.
bool IsKeyValueConninfo(const std::string& text) {
  if (text.find('=') == std::string::npos) return false;
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(text.c_str(), &error);
  PQfreemem(error);
  if (!options) return false;
  PQconninfoFree(options);
  return true;
}
}  // namespace

StorageLocation ParseStorageLocation(const std::string& text) {
  using Kind = StorageLocation::Kind;
  if (text.starts_with("sqlite:")) return {Kind::Sqlite, text.substr(7)};
  if (text.starts_with("postgresql://") || text.starts_with("postgres://")) return {Kind::Postgres, text};
  std::error_code ec;
  // An existing file wins, so a database file called "host=a" opens as SQLite. With `ec` a failed
  // lookup counts as no file instead of throwing.
  if (!std::filesystem::exists(text, ec) && IsKeyValueConninfo(text)) return {Kind::Postgres, text};
  return {Kind::Sqlite, text};
}

std::unique_ptr<Storage> OpenStorage(const StorageLocation& location, const StorageOptions& options) {
  if (location.kind == StorageLocation::Kind::Postgres)
    return std::make_unique<PostgresStorage>(location.target, options);
  return std::make_unique<SqliteStorage>(location.target);
}

std::unique_ptr<EventStore> OpenEventStore(const StorageLocation& location) {
  if (location.kind == StorageLocation::Kind::Postgres) return std::make_unique<PostgresEventStore>(location.target);
  return std::make_unique<SqliteEventStore>(location.target);
}

}  // namespace kitserver
