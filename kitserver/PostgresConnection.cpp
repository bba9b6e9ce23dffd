/*
 * Runs SQL over one libpq connection and turns failures into StorageError. The connection opens in
 * the constructor; Exec sends plain text, while Run prepares a statement on first use and executes
 * it by name afterwards. Both pass their replies through Check, and the Result accessors convert
 * its text cells to numbers and digests.
 */
#include "kitserver/PostgresConnection.h"

#include <charconv>
#include <cstdio>
#include <vector>

#include "kitserver/Signature.h"
#include "kitserver/Storage.h"

namespace kitserver::pg {

namespace {
std::string Trimmed(const char* message) {
  std::string text = message ? message : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// Parsing stops at the first non-digit, so "12 x" gives 12; empty, non-numeric or overflowing text
// leaves 0.
std::int64_t Number(std::string_view text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}
}  // namespace

Param::Param(const Sha256& digest) : value("\\x" + ToHex(digest)) {}
// An absent digest sets the null flag, which makes Run send SQL NULL rather than an empty string.
Param::Param(const std::optional<Sha256>& digest) : value(digest ? "\\x" + ToHex(*digest) : ""), null(!digest) {}

std::int64_t Result::Affected() const { return Number(PQcmdTuples(result)); }

std::int64_t Result::Int64(int row, int column) const { return Number(Bytes(row, column)); }

Sha256 Result::Digest(int row, int column) const {
  std::string_view text = Bytes(row, column);
  // Drops the "\x" that PostgreSQL puts before bytea in hex output.
  if (text.size() > 2) text.remove_prefix(2);
  return FromHex(text).value_or(Sha256{});
}

Connection::Connection(const std::string& conninfo) {
  // The server's own defaults first: the connection string may override them.
  const char* keys[] = {"connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval",
                        "keepalives_count", "application_name", "dbname",          nullptr};
  const char* values[] = {"5", "1", "5", "2", "2", "kitserver", conninfo.c_str(), nullptr};
  // The final 1 makes libpq expand dbname as a whole connection string instead of taking it as a
  // database name.
  pg = PQconnectdbParams(keys, values, 1);
  if (PQstatus(pg) != CONNECTION_OK) {
    std::string error = pg ? Trimmed(PQerrorMessage(pg)) : "out of memory";
    // The message is copied first because PQfinish frees it; a throwing constructor never reaches
    // the destructor, so the handle is closed here.
    PQfinish(pg);
    throw StorageError("cannot connect to PostgreSQL: " + error);
  }
  // What the server says outside a reply (a shutdown, say) goes to the log.
  PQsetNoticeProcessor(
      pg, [](void*, const char* message) { std::fprintf(stderr, "kitserver: PostgreSQL: %s", message); }, nullptr);
  Exec("SET client_min_messages = warning");
}

void Connection::Exec(std::string_view sql) { Check(PQexec(pg, std::string(sql).c_str())); }

Result Connection::Run(const char* sql, std::span<const Param> params, bool binaryResult) {
  auto it = statements.find(sql);
  if (it == statements.end()) {
    // Names count up with the map: s0, then s1. An entry is added only after preparing succeeds,
    // so a failed statement is prepared again next time.
    std::string name = "s" + std::to_string(statements.size());
    Check(PQprepare(pg, name.c_str(), sql, 0, nullptr));
    it = statements.emplace(sql, std::move(name)).first;
  }
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  values.reserve(params.size());
  lengths.reserve(params.size());
  formats.reserve(params.size());
  for (const Param& p : params) {
    // These pointers borrow from params, which must stay alive until the call returns.
    values.push_back(p.null ? nullptr : p.value.data());
    lengths.push_back(static_cast<int>(p.value.size()));
    formats.push_back(p.binary ? 1 : 0);
  }
  return Check(PQexecPrepared(pg, it->second.c_str(), static_cast<int>(values.size()), values.data(), lengths.data(),
                              formats.data(), binaryResult ? 1 : 0));
}

Result Connection::Check(PGresult* raw) {
  Result result(raw);
  // libpq returns null when it has no result to give; the error text then comes from the
  // connection.
  ExecStatusType status = raw ? PQresultStatus(raw) : PGRES_FATAL_ERROR;
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
    throw StorageError(Trimmed(raw ? PQresultErrorMessage(raw) : PQerrorMessage(pg)));
  return result;
}

}  // namespace kitserver::pg
