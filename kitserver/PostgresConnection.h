#pragma once
// One libpq connection with its prepared statements, used by one thread at a
// time (the stores keep them in a ConnectionPool), and the parameters and
// results of its statements.
#include <libpq-fe.h>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "kitserver/Storage.h"

namespace kitserver::pg {

// A statement parameter, sent as text unless it is binary data.
struct Param {
  Param(std::int64_t number) : value(std::to_string(number)) {}
  Param(std::int32_t number) : value(std::to_string(number)) {}
  Param(bool flag) : value(flag ? "t" : "f") {}
  Param(std::string_view text) : value(text) {}
  Param(const std::string& text) : value(text) {}
  Param(const char* text) : value(text) {}
  Param(const Sha256& digest);
  Param(const std::optional<Sha256>& digest);
  Param(std::optional<std::int32_t> number)
      : value(number ? std::to_string(*number) : std::string()), null(!number) {}
  static Param Binary(std::string bytes) {
    Param p(std::string_view{});
    p.value = std::move(bytes);
    p.binary = true;
    return p;
  }
  std::string value;
  bool null = false;
  bool binary = false;
};

class Result {
 public:
  explicit Result(PGresult* r) : result(r) {}
  ~Result() { PQclear(result); }
  Result(Result&& other) noexcept : result(std::exchange(other.result, nullptr)) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  int Rows() const { return PQntuples(result); }
  // Rows an INSERT, UPDATE or DELETE touched.
  std::int64_t Affected() const;
  bool Null(int row, int column) const { return PQgetisnull(result, row, column) != 0; }
  std::string_view Bytes(int row, int column) const {
    return {PQgetvalue(result, row, column), static_cast<std::size_t>(PQgetlength(result, row, column))};
  }
  std::string Text(int row, int column) const { return std::string(Bytes(row, column)); }
  std::int64_t Int64(int row, int column) const;
  std::int32_t Int32(int row, int column) const { return static_cast<std::int32_t>(Int64(row, column)); }
  bool Bool(int row, int column) const { return Bytes(row, column) == "t"; }
  // A bytea column of 32 bytes in text form ("\x" and 64 hex digits).
  Sha256 Digest(int row, int column) const;

 private:
  PGresult* result;
};

// One row of a result, read as a SQLite statement's row is.
class Row {
 public:
  Row(const Result& r, int i) : result(r), row(i) {}
  std::int32_t Int32(int column) const { return result.Int32(row, column); }
  std::int64_t Int64(int column) const { return result.Int64(row, column); }
  bool Bool(int column) const { return result.Bool(row, column); }
  std::string Text(int column) const { return result.Text(row, column); }
  Sha256 Digest(int column) const { return result.Digest(row, column); }

 private:
  const Result& result;
  int row;
};

class Connection {
 public:
  // `conninfo`: any libpq connection string. Throws StorageError.
  explicit Connection(const std::string& conninfo);
  ~Connection() { PQfinish(pg); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool Broken() const { return PQstatus(pg) != CONNECTION_OK; }

  // Any number of statements without parameters.
  void Exec(std::string_view sql);

  // `sql` must stay where it is for the life of the connection (a string
  // literal, say): it is prepared once per connection, found again by its
  // address.
  Result Run(const char* sql, std::span<const Param> params, bool binaryResult = false);
  Result Run(const char* sql, std::initializer_list<Param> params = {}, bool binaryResult = false) {
    return Run(sql, std::span<const Param>(params.begin(), params.size()), binaryResult);
  }

  PGconn* pg = nullptr;

 private:
  Result Check(PGresult* raw);

  std::unordered_map<const char*, std::string> statements;
};

// Runs `body` inside one transaction opened with `begin`, rolled back on any
// exception.
template <class F>
void InTransaction(Connection& conn, std::string_view begin, F&& body) {
  conn.Exec(begin);
  try {
    body();
    conn.Exec("COMMIT");
  } catch (...) {
    if (!conn.Broken()) {
      try {
        conn.Exec("ROLLBACK");
      } catch (const StorageError&) {
      }
    }
    throw;
  }
}

// Runs `read` on a pooled connection, once more on a fresh one when the
// pooled one turns out to have been cut (the database restarted).
template <class Pool, class F>
auto ReadRetrying(Pool& pool, F&& read) {
  for (int attempt = 0;; ++attempt) {
    auto conn = pool.Borrow();
    try {
      return read(*conn);
    } catch (const StorageError&) {
      if (attempt > 0 || !conn->Broken()) throw;
    }
  }
}

}  // namespace kitserver::pg
