#pragma once
// A PostgreSQL server of the test's own: a cluster made with initdb in a
// temporary folder, started with pg_ctl on a free loopback port the first
// time a test asks for a database, and stopped when the test program ends.
// Run as root, the server runs as the "postgres" user (PostgreSQL refuses
// root). A machine without the server programs fails the test, loudly.
// The kit server's benchmark starts its database with it too.
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace kitserver::test {

class PostgresServer {
 public:
  // The one server of this test program, started on first use.
  static PostgresServer& Get() {
    static PostgresServer server;
    return server;
  }

  // A connection string of a new, empty database.
  std::string NewDatabase() {
    const std::string name = "test" + std::to_string(++databases);
    Admin("CREATE DATABASE " + name);
    return ConnectionString(name);
  }
  std::string ConnectionString(const std::string& database) const {
    return "postgresql://kit@127.0.0.1:" + std::to_string(port) + "/" + database;
  }

  // Runs `sql` on its own connection to `conninfo`, as another program would.
  static void Exec(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    std::string error = PQresultErrorMessage(result);
    PQclear(result);
    PQfinish(conn);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw std::runtime_error(sql + ": " + error);
  }
  // The first column of the first row of `sql`.
  static std::string Value(const std::string& conninfo, const std::string& sql) {
    PGconn* conn = PQconnectdb(conninfo.c_str());
    PGresult* result = PQexec(conn, sql.c_str());
    std::string value = PQntuples(result) > 0 ? PQgetvalue(result, 0, 0) : "";
    PQclear(result);
    PQfinish(conn);
    return value;
  }

  // Stops and starts the server, as an operator's restart or an outage does.
  void Stop() { Run(Ctl() + " -m fast -w stop" + Quiet()); }
  void Start() {
    Run(Ctl() + " -w -t 30 -l " + (folder / "log").string() + " -o '-p " + std::to_string(port) + " -k " +
        folder.string() + " -c listen_addresses=127.0.0.1 -c fsync=off' start" + Quiet());
  }

  ~PostgresServer() {
    if (started) std::system((Ctl() + " -m immediate -w stop >/dev/null 2>&1").c_str());
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

 private:
  PostgresServer() {
    bin = ServerPrograms();
    char name[] = "/tmp/kitserver-pg-XXXXXX";
    if (!::mkdtemp(name)) throw std::runtime_error("cannot make a temporary folder");
    folder = name;
    if (::geteuid() == 0) {
      const passwd* user = ::getpwnam("postgres");
      if (!user)
        throw std::runtime_error("the tests run as root and there is no \"postgres\" user to run PostgreSQL as");
      if (::chown(name, user->pw_uid, user->pw_gid) != 0) throw std::runtime_error("cannot hand over " + folder.string());
      as = "runuser -u postgres -- ";
    }
    Run(as + (bin / "initdb").string() + " -A trust -U kit -E UTF8 --no-sync -D " + (folder / "data").string() +
        " >" + (folder / "initdb.log").string() + " 2>&1");
    // A free port as the kernel picks it, bound by the server right after;
    // another program may take it in between, so it is tried a few times.
    for (int attempt = 1;; ++attempt) {
      port = FreePort();
      try {
        Start();
        break;
      } catch (const std::runtime_error&) {
        if (attempt == 3) throw;
      }
    }
    started = true;
  }

  static int FreePort() {
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
  }

  // initdb and pg_ctl of the newest PostgreSQL installed.
  static std::filesystem::path ServerPrograms() {
    std::filesystem::path newest;
    int newestVersion = 0;
    std::error_code ec;
    for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const int number = std::atoi(version.path().filename().c_str());
      if (std::filesystem::exists(version.path() / "bin" / "pg_ctl") && number > newestVersion) {
        newestVersion = number;
        newest = version.path() / "bin";
      }
    }
    if (newest.empty())
      throw std::runtime_error(
          "no PostgreSQL server programs in /usr/lib/postgresql/*/bin: install the \"postgresql\" package "
          "(scripts/bootstrap does)");
    return newest;
  }

  std::string Quiet() const { return " >>" + (folder / "pg_ctl.log").string() + " 2>&1"; }

  std::string Ctl() const { return as + (bin / "pg_ctl").string() + " -D " + (folder / "data").string(); }

  void Run(const std::string& command) const {
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("failed: " + command + " (the server's log is in " + folder.string() + ")");
  }

  void Admin(const std::string& sql) const { Exec(ConnectionString("postgres"), sql); }

  std::filesystem::path bin, folder;
  std::string as;
  int port = 0;
  int databases = 0;
  bool started = false;
};

}  // namespace kitserver::test
