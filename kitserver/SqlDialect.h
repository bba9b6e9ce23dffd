#pragma once
// Statements that both backends run are written once, in the language SQLite
// and PostgreSQL share, with SQLite's ?N parameters; Spelled() writes them
// the way a backend takes them (PostgreSQL: $N).
#include <cctype>
#include <string>
#include <string_view>

namespace kitserver {

enum class SqlDialect { Sqlite, Postgres };

// Question marks inside quoted text are left as they are.
inline std::string Spelled(std::string_view sql, SqlDialect dialect) {
  if (dialect == SqlDialect::Sqlite) return std::string(sql);
  std::string out;
  bool quoted = false;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'') quoted = !quoted;
    out += !quoted && c == '?' && i + 1 < sql.size() && std::isdigit(static_cast<unsigned char>(sql[i + 1])) ? '$' : c;
  }
  return out;
}

}  // namespace kitserver
