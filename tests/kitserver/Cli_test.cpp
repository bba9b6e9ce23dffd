// The kitserver executable: import, export and serve as an admin runs them.
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <sqlite3.h>

#include "engine/crypto/Hmac.h"
#include "kitserver/PostgresStorage.h"
#include "tests/kitserver/AnalyticsBatch.h"
#include "tests/kitserver/Harness.h"
#include "tests/kitserver/Postgres.h"

// Runs the real kitserver binary as a child process and judges it by its exit code, its printed
// output, its HTTP replies and the files it leaves. Spawn starts a child with its output on a
// pipe; Kitserver runs a command to its end, while Serve and Stop bracket a server that keeps
// running in between. ReadLine takes the startup lines, which carry the port the system picked,
// and ReadAll drains the rest up to the child's exit. A child is signalled first, then read, then
// reaped with Wait, which also closes the pipe. Tests keep their state in a TempDir or in a new
// PostgreSQL database, and pass data between commands only through the database and the files.
extern char** environ;

namespace kitserver::test {
namespace {

// A plain handle with no destructor: copies share the same child and descriptor, so Wait must be
// called on just one of them, once.
struct Process {
  pid_t pid = -1;
  int out = -1;  // standard output and error, merged
};

// Starts the binary with the given arguments and returns at once, while the child is still
// running. The caller owns the result and has to end it with Wait, which reaps the child and
// closes the read end.
Process Spawn(const std::vector<std::string>& args) {
  int pipeFds[2];
  EXPECT_EQ(::pipe(pipeFds), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both streams get the same pipe, so a test finds error messages and normal output in one text,
  // in the order they were written.
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  std::vector<char*> argv;
  std::string binary = KITSERVER_BINARY;
  argv.push_back(binary.data());
  // posix_spawn takes pointers to writable characters, so the arguments are copied first. The
  // pointers in argv lead into these strings, which therefore must not change or go away before
  // the call.
  std::vector<std::string> copy = args;
  for (auto& a : copy) argv.push_back(a.data());
  // The null pointer is how posix_spawn finds the end of the argument list.
  argv.push_back(nullptr);
  Process p;
  EXPECT_EQ(posix_spawn(&p.pid, binary.c_str(), &actions, nullptr, argv.data(), environ), 0);
  // The parent's own write end is closed next as well. While it stayed open, ReadAll would never
  // see the end of the output, even after the child had exited.
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeFds[1]);
  p.out = pipeFds[0];
  return p;
}

// Reads one byte at a time so that nothing after the newline is taken from the pipe; later lines
// stay there for the next ReadLine or ReadAll. It blocks until a line arrives, and returns what it
// has, perhaps nothing, when the child closes its output first. The newline is dropped.
std::string ReadLine(int fd) {
  std::string line;
  char c;
  while (::read(fd, &c, 1) == 1 && c != '\n') line += c;
  return line;
}

// Returns only at the end of the output, which for a server means after it has exited. Calling it
// on a running server that was not told to stop would block.
std::string ReadAll(int fd) {
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
  return text;
}

// Gives the exit code, or 128 plus the signal number for a child killed by a signal. A server that
// died of SIGTERM (15) instead of handling it would give 143, so a check for 0 also proves an
// orderly stop.
int Wait(const Process& p) {
  int status = 0;
  ::waitpid(p.pid, &status, 0);
  ::close(p.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Binary mode keeps the bytes as they are for comparing creative files. A file that cannot be
// opened gives an empty string.
std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Outcome {
  int code;
  std::string output;
};

// Runs a command to its end. The output is drained before Wait, because a child that fills the
// pipe would block on writing and never exit. Use it for `serve` only where the server is expected
// to refuse to start; otherwise it does not return.
Outcome Kitserver(const std::vector<std::string>& args) {
  Process p = Spawn(args);
  std::string output = ReadAll(p.out);
  return {Wait(p), output};
}

// Follows one catalogue through its whole life: import, serve, a second import under the running
// server, stop, export, and import into a fresh database.
TEST(CliTest, ImportsServesAndStopsOnSigterm) {
  TempDir dir;
  fs::path catalogue = WriteCatalogue(dir.Path() / "source", BaseCatalogue());
  std::string db = (dir.Path() / "kit.db").string();
  std::string creatives = (dir.Path() / "served").string();

  Outcome import = Kitserver({"import", catalogue.string(), "--db", db, "--creatives", creatives});
  ASSERT_EQ(import.code, 0) << import.output;
  EXPECT_THAT(import.output, ::testing::HasSubstr("imported 6 projects and 8 creative files"));
  EXPECT_TRUE(fs::is_regular_file(fs::path(creatives) / "15" / "clip.mp4"));

  // Without --creatives, serve uses the folder of the last import.
  Process serve = Spawn({"serve", "--db", db, "--port", "0"});
  // Port 0 lets the system pick a free port, so the real one is known only from this line. Waiting
  // for it also means that the server is listening before the first request.
  std::string first = ReadLine(serve.out);
  ASSERT_THAT(first, ::testing::MatchesRegex(R"(kitserver listening on http://127\.0\.0\.1:[0-9]+/)"));
  // stoi stops at the first character that is no digit, so "41873/" after the last colon gives
  // 41873.
  int port = std::stoi(first.substr(first.rfind(':') + 1));
  httplib::Client client("127.0.0.1", port);
  // Sends exactly the same form each time, so that a stored reply to the first request would show
  // up in the second. The signature is encoded because characters such as + and & have a meaning
  // of their own in a form body.
  auto fetchRecord = [&] {
    return client.Post(
        "/daz/fetchproject.php",
        "ProjectId=12&Signature=" + httplib::detail::encode_query_param(SignatureOf(12)) + "&Version=1&Platform=UDP",
        "application/x-www-form-urlencoded");
  };
  auto record = fetchRecord();
  ASSERT_TRUE(record);
  EXPECT_EQ(Json::parse(record->body)["CampaignType"], 3);
  // An import while the server runs is answered at once, though the same form was answered before.
  Json changed = BaseCatalogue();
  // The catalogue names the campaign type while the reply carries a number: the project starts at
  // 3, and "BrandCampaign" has to turn it into 1.
  changed["Projects"][0]["CampaignType"] = "BrandCampaign";
  import = Kitserver({"import", WriteCatalogue(dir.Path() / "changed", changed).string(), "--db", db});
  ASSERT_EQ(import.code, 0) << import.output;
  auto afterImport = fetchRecord();
  ASSERT_TRUE(afterImport);
  EXPECT_EQ(Json::parse(afterImport->body)["CampaignType"], 1);
  auto file = client.Get("/veltoads/ads/15/clip.mp4");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->body, CreativeBytes("15/clip.mp4"));

  ::kill(serve.pid, SIGTERM);
  // The access log shares this pipe, so the text read here holds the request lines as well as the
  // farewell message.
  std::string rest = ReadAll(serve.out);
  EXPECT_EQ(Wait(serve), 0) << rest;
  EXPECT_THAT(rest, ::testing::HasSubstr("POST /daz/fetchproject.php 200"));
  EXPECT_THAT(rest, ::testing::HasSubstr("kitserver stopped"));
  // The form is logged by path and status only; a signature in the log could be copied and used
  // again.
  EXPECT_EQ(rest.find(SignatureOf(12)), std::string::npos);

  // The export imports as it stands into another database.
  Outcome exported = Kitserver({"export", "--db", db, "--out", (dir.Path() / "export.json").string()});
  ASSERT_EQ(exported.code, 0) << exported.output;
  std::string other = (dir.Path() / "other.db").string();
  Outcome again = Kitserver({"import", (dir.Path() / "export.json").string(), "--db", other, "--creatives",
                             (dir.Path() / "other-creatives").string()});
  ASSERT_EQ(again.code, 0) << again.output;
  // Without --out the export goes to the output. Since errors are merged into the same pipe,
  // parsing it also proves that nothing but the JSON was printed.
  Json original = Json::parse(Kitserver({"export", "--db", db}).output);
  Json second = Json::parse(Kitserver({"export", "--db", other}).output);
  // The second import named no folder, yet the one from the first is still recorded. Only
  // "Projects" is compared between the two databases, because each has a creatives folder of its
  // own.
  EXPECT_EQ(original["Files"], creatives);
  EXPECT_EQ(second["Projects"], original["Projects"]);
  EXPECT_TRUE(fs::is_regular_file(dir.Path() / "other-creatives" / "15" / "clip.mp4"));
}

// A port has one owner: a second server on it fails at once, unless both
// asked to share it.
TEST(CliTest, APortInUseIsRefusedUnlessSharingIsAsked) {
  TempDir dir;
  const std::string db = (dir.Path() / "kit.db").string();
  auto portOf = [](const std::string& line) {
    return line.substr(line.rfind(':') + 1, line.size() - line.rfind(':') - 2);
  };

  // Nothing was imported into this database, so there is no recorded folder to fall back on and
  // --creatives has to be given. This owner must keep running until both attempts below have
  // failed.
  Process owner = Spawn({"serve", "--db", db, "--creatives", dir.Path().string(), "--port", "0"});
  const std::string port = portOf(ReadLine(owner.out));
  Outcome second = Kitserver({"serve", "--db", db, "--creatives", dir.Path().string(), "--port", port});
  EXPECT_EQ(second.code, 1);
  EXPECT_THAT(second.output, ::testing::HasSubstr("port " + port + " is already in use"));
  Outcome asking = Kitserver({"serve", "--db", db, "--creatives", dir.Path().string(), "--port", port, "--reuse-port"});
  EXPECT_EQ(asking.code, 1) << "shared a port its owner keeps to itself";
  ::kill(owner.pid, SIGTERM);
  EXPECT_EQ(Wait(owner), 0);

  Process first = Spawn({"serve", "--db", db, "--creatives", dir.Path().string(), "--port", "0", "--reuse-port"});
  const std::string shared = portOf(ReadLine(first.out));
  Process other = Spawn({"serve", "--db", db, "--creatives", dir.Path().string(), "--port", shared, "--reuse-port"});
  // Reading this line waits until the second server is listening too, so both hold the port at the
  // same time before either is stopped.
  EXPECT_EQ(ReadLine(other.out), "kitserver listening on http://127.0.0.1:" + shared + "/");
  for (const Process& p : {first, other}) {
    ::kill(p.pid, SIGTERM);
    EXPECT_EQ(Wait(p), 0);
  }
}

// A socket connected to the loopback port; -1 when refused.
int ConnectTo(int port, int receiveBuffer = 0) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Set before connecting, since the receive window is agreed on while the connection is set up. 0
  // keeps the system's default size.
  if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
  ::close(fd);
  return -1;
}

// SIGTERM: no new connection is taken, a waiting one is closed, a reply in
// progress still arrives whole, and then the server exits 0.
TEST(CliTest, SigtermFinishesTheRepliesInProgressThenExits) {
  TempDir dir;
  const std::string db = (dir.Path() / "kit.db").string(), creatives = (dir.Path() / "served").string();
  ASSERT_EQ(Kitserver({"import", WriteCatalogue(dir.Path() / "source", BaseCatalogue()).string(), "--db", db,
                       "--creatives", creatives})
                .code,
            0);
  // 8 << 20 is 8,388,608 bytes. The file is written straight into the served folder after the
  // import, so it is in no catalogue.
  const std::string big(8 << 20, 'v');
  WriteFile(fs::path(creatives) / "15" / "big.mp4", big);
  Process serve = Spawn({"serve", "--db", db, "--port", "0", "--access-log", "off"});
  const std::string first = ReadLine(serve.out);
  const int port = std::stoi(first.substr(first.rfind(':') + 1));

  // More than the system's buffers hold: the reply is still going out.
  const int downloading = ConnectTo(port, 16 * 1024);
  // "Connection: close" makes the server end the connection after the reply, which is what ends
  // the read loop further down.
  const std::string get = "GET /veltoads/ads/15/big.mp4 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  ASSERT_EQ(::write(downloading, get.data(), get.size()), static_cast<ssize_t>(get.size()));
  // Connected but silent: no request is ever sent on it, so the server has no reply to finish
  // here.
  const int waiting = ConnectTo(port);
  ASSERT_GE(waiting, 0);
  std::string received;
  char buf[64 * 1024];
  // Proves that the reply has begun before the signal is sent. The loop stops after at most 65,535
  // + 65,536 = 131,071 bytes, so nearly all of the 8 MiB is still to come.
  while (received.size() < 64 * 1024) {
    const ssize_t n = ::read(downloading, buf, sizeof buf);
    ASSERT_GT(n, 0);
    received.append(buf, static_cast<std::size_t>(n));
  }
  ::kill(serve.pid, SIGTERM);

  // poll returns 1 once there is something to read, the end of the connection included, and 0 if
  // five seconds pass without it.
  pollfd p{waiting, POLLIN, 0};
  EXPECT_EQ(::poll(&p, 1, 5000), 1) << "a waiting connection was kept";
  // A read of 0 is an orderly close. Bytes of an error reply or a reset (-1) would both fail here.
  EXPECT_EQ(::read(waiting, buf, sizeof buf), 0);
  ::close(waiting);
  for (ssize_t n; (n = ::read(downloading, buf, sizeof buf)) > 0;) received.append(buf, static_cast<std::size_t>(n));
  ::close(downloading);
  // The body starts four bytes after the first blank line's position. The comparison uses
  // EXPECT_TRUE so that a failure prints a size and not megabytes of text.
  const std::size_t body = received.find("\r\n\r\n");
  ASSERT_NE(body, std::string::npos);
  EXPECT_TRUE(received.substr(body + 4) == big) << "the reply in progress was cut: " << received.size() - body - 4;
  const std::string rest = ReadAll(serve.out);
  EXPECT_EQ(Wait(serve), 0) << rest;
  EXPECT_LT(ConnectTo(port), 0) << "a connection was taken after the stop";
}

// Breaks one field of an otherwise good catalogue, then names a file that does not exist. Both are
// faults of the input and exit with 2, where a refused port or a newer schema exits with 1.
TEST(CliTest, ABadCatalogueNamesTheFileLineAndField) {
  TempDir dir;
  Json catalogue = BaseCatalogue();
  catalogue["Projects"][2]["Category"] = "Shooter";
  fs::path file = WriteCatalogue(dir.Path(), catalogue);
  Outcome run = Kitserver({"import", file.string(), "--db", (dir.Path() / "kit.db").string()});
  EXPECT_EQ(run.code, 2);
  // MatchesRegex has to match the whole output, hence the leading .* for the folder and the final
  // newline. The index counts from zero: Projects[2] is the third project.
  EXPECT_THAT(run.output, ::testing::MatchesRegex(".*catalogue\\.json:[0-9]+: Projects\\[2\\]\\.Category: must be one "
                                                  "of Action, .*\n"));
  // The file is checked before the database is even opened.
  EXPECT_FALSE(fs::exists(dir.Path() / "kit.db"));

  Outcome missing =
      Kitserver({"import", (dir.Path() / "none.json").string(), "--db", (dir.Path() / "kit.db").string()});
  EXPECT_EQ(missing.code, 2);
  EXPECT_THAT(missing.output, ::testing::HasSubstr("none.json: cannot be read"));
}

// Help is a success with exit code 0, while a missing command, a missing option and an unknown
// command are errors. The message for an unknown command has to list the real ones.
TEST(CliTest, EveryCommandHasHelp) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--help"}, {"serve", "--help"}, {"import", "--help"}, {"export", "--help"},
        {"migrate", "--help"}}) {
    Outcome run = Kitserver(args);
    EXPECT_EQ(run.code, 0) << args[0];
    EXPECT_THAT(run.output, ::testing::HasSubstr("Usage:")) << args[0];
  }
  EXPECT_NE(Kitserver({}).code, 0);
  EXPECT_NE(Kitserver({"serve"}).code, 0);  // --db is required
  Outcome typo = Kitserver({"serv", "--db", "kit.db"});
  EXPECT_NE(typo.code, 0);
  EXPECT_THAT(typo.output, ::testing::HasSubstr("Unknown command \"serv\"; the commands are serve, import, export"));
}

// `migrate` says what it did, does nothing the second time, and refuses a
// database of a newer kitserver without writing it.
TEST(CliTest, MigrateUpgradesOnceAndRefusesANewerSchema) {
  TempDir dir;
  const std::string sqlite = (dir.Path() / "kit.db").string();
  const std::string postgres = PostgresServer::Get().NewDatabase();
  // One row for each kind of database. setSchema writes the version behind kitserver's back, as a
  // later release would have left it: SQLite keeps it in user_version, PostgreSQL in a table.
  const struct {
    std::string db;
    int current;
    std::function<void(int)> setSchema;
  } cases[] = {
      {sqlite, SqliteStorage::SchemaVersion(),
       [&](int version) {
         sqlite3* db = nullptr;
         sqlite3_open(sqlite.c_str(), &db);
         sqlite3_exec(db, ("PRAGMA user_version = " + std::to_string(version)).c_str(), nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
      {postgres, PostgresStorage::SchemaVersion(),
       [&](int version) {
         PostgresServer::Exec(postgres, "UPDATE kitserver_schema SET version = " + std::to_string(version));
       }},
  };
  // The order matters: the first run creates the schema, the second must find it current, and only
  // then is the version overwritten. Before the first migrate, PostgreSQL would have no
  // kitserver_schema table to update.
  for (const auto& c : cases) {
    Outcome first = Kitserver({"migrate", "--db", c.db});
    EXPECT_EQ(first.code, 0) << first.output;
    std::string steps;
    // One line is expected for each step, in order. For a current schema of 2 that is "schema 1:
    // ..." followed by "schema 2: ...".
    for (int step = 1; step <= c.current; ++step) steps += "  schema " + std::to_string(step) + ": .*\n";
    EXPECT_THAT(first.output, ::testing::MatchesRegex("kitserver: .* upgraded from schema 0 to " +
                                                      std::to_string(c.current) + "\n" + steps));
    Outcome second = Kitserver({"migrate", "--db", c.db});
    EXPECT_EQ(second.code, 0) << second.output;
    EXPECT_THAT(second.output,
                ::testing::HasSubstr("is at schema " + std::to_string(c.current) + " already; nothing to do"));
    // 7 must stay above the current version of both storages. Raise it, here and in the expected
    // message, before either schema gets that far.
    c.setSchema(7);
    // Every command that opens a database has to refuse here, `serve` included; a server that
    // started in spite of it would hang the test.
    for (const char* command : {"migrate", "export", "serve", "report"}) {
      Outcome newer = Kitserver({command, "--db", c.db});
      EXPECT_EQ(newer.code, 1) << command << ": " << newer.output;
      EXPECT_THAT(newer.output, ::testing::HasSubstr("has schema 7, newer than this kitserver's " +
                                                     std::to_string(c.current)))
          << command;
    }
  }
  // A password in the connection string is never printed.
  Outcome named = Kitserver({"migrate", "--db", postgres + "?password=not-for-the-log"});
  // The database still carries schema 7, so this run is refused as well. Only the message counts:
  // it has to name the database, yet leave the password out.
  EXPECT_THAT(named.output, ::testing::HasSubstr("PostgreSQL database test"));
  EXPECT_EQ(named.output.find("not-for-the-log"), std::string::npos) << named.output;
}

// A running server and the port it answers on; it has to be ended with Stop.
struct Serving {
  Process process;
  int port;
};

// Returns once the server is listening. Only the first line is taken, so further startup lines,
// such as those for metrics and the dashboard, are still there for the caller. The access log is
// off, so requests add no lines to a pipe that nobody reads until Stop.
Serving Serve(const std::vector<std::string>& args) {
  std::vector<std::string> all{"serve", "--port", "0", "--access-log", "off"};
  all.insert(all.end(), args.begin(), args.end());
  Process p = Spawn(all);
  std::string first = ReadLine(p.out);
  EXPECT_THAT(first, ::testing::StartsWith("kitserver listening on http://127.0.0.1:"));
  const auto colon = first.rfind(':');
  // atoi stops at the closing slash. If the server failed to start and the line has no colon, the
  // port is 0: the check above reports the failure and nothing throws.
  return {p, colon == std::string::npos ? 0 : std::atoi(first.c_str() + colon + 1)};
}

// Call once for each server. Draining the output before Wait lets the server write its last lines
// without blocking, and they are shown if the exit code is wrong.
void Stop(const Serving& s) {
  ::kill(s.process.pid, SIGTERM);
  std::string rest = ReadAll(s.process.out);
  EXPECT_EQ(Wait(s.process), 0) << rest;
}

// The admin token comes from a file (its first line) or the environment, and
// opens the dashboard beside /metrics; there is no option that takes it.
TEST(CliTest, ServeTakesTheAdminTokenFromAFileAndOpensTheDashboardWithIt) {
  TempDir dir;
  const std::string db = (dir.Path() / "kit.db").string();
  ASSERT_EQ(Kitserver({"import", WriteCatalogue(dir.Path() / "source", BaseCatalogue()).string(), "--db", db}).code, 0);
  const fs::path tokenFile = dir.Path() / "admin-token";
  WriteFile(tokenFile, "a token read from its file\n");
  const Serving server = Serve({"--db", db, "--admin-token-file", tokenFile.string()});
  // The two lines are read in the order they are declared here, metrics first, so this also fixes
  // the order in which the server prints them.
  const std::string metrics = ReadLine(server.process.out), dashboard = ReadLine(server.process.out);
  EXPECT_THAT(metrics, ::testing::MatchesRegex(R"(kitserver metrics on http://127\.0\.0\.1:[0-9]+/metrics)"));
  // Takes what lies between the last colon and the last slash: "41873" from "...:41873/metrics".
  // The dashboard must then be on that same port.
  const std::string adminPort = metrics.substr(metrics.rfind(':') + 1, metrics.rfind('/') - metrics.rfind(':') - 1);
  EXPECT_EQ(dashboard, "kitserver dashboard on http://127.0.0.1:" + adminPort + "/");
  httplib::Client admin("127.0.0.1", std::stoi(adminPort));
  // 0 stands for no reply at all and equals no HTTP status, so a lost connection cannot pass for a
  // refusal.
  auto status = [&](const std::string& password) {
    admin.set_basic_auth("publisher", password);
    auto res = admin.Get("/project/12");
    return res ? res->status : 0;
  };
  EXPECT_EQ(status("a token read from its file"), 200);
  EXPECT_EQ(status("a token read from its file\n"), 401) << "the line's end is not the token's";
  EXPECT_EQ(status("a token"), 401);
  Stop(server);

  // A file with only a line end has an empty first line. The server must refuse to start then, not
  // run with an empty token.
  WriteFile(tokenFile, "\n");
  const Outcome empty = Kitserver({"serve", "--db", db, "--port", "0", "--admin-token-file", tokenFile.string()});
  EXPECT_EQ(empty.code, 1);
  EXPECT_THAT(empty.output, ::testing::HasSubstr("the admin token file " + tokenFile.string() + " is empty"));
  EXPECT_NE(Kitserver({"serve", "--db", db, "--port", "0", "--admin-token", "on the command line"}).code, 0);
}

// The games' analytics batches reach the same database as the catalogue
// through `serve`, SQLite or PostgreSQL, signed with the project's secret and
// bounded; `report` then shows them.
TEST(CliTest, ServeCollectsSignedAnalyticsBatchesThatReportShows) {
  TempDir dir;
  Json catalogue = BaseCatalogue();
  const std::string secret = "project twelve's analytics key";
  catalogue["Projects"][0]["AnalyticsSecret"] = secret;
  const fs::path source = WriteCatalogue(dir.Path() / "source", catalogue);
  // The same steps run against a SQLite file and a PostgreSQL database. With PostgreSQL the server
  // is given a folder for its copies of the creative files; with SQLite it uses the one recorded
  // by the import.
  for (const std::string& db : {(dir.Path() / "kit.db").string(), PostgresServer::Get().NewDatabase()}) {
    ASSERT_EQ(Kitserver({"import", source.string(), "--db", db}).code, 0) << db;
    const bool postgres = ParseStorageLocation(db).kind == StorageLocation::Kind::Postgres;
    const Serving server = postgres ? Serve({"--db", db, "--creatives", (dir.Path() / "copies").string()})
                                    : Serve({"--db", db});
    httplib::Client client("127.0.0.1", server.port);
    auto post = [&](const std::string& body, const std::string& signature) {
      auto res = client.Post("/analytics/collect",
                             {{"X-Analytics-Project", "12"}, {"X-Analytics-Signature", signature}}, body,
                             "application/json");
      return res ? res->status : 0;
    };
    const std::string batch = Batch({{.id = 1, .time = "2026-12-24T10:00:00.000Z", .status = "Start",
                                      .progression = {"1"}}},
                                    12);
    // The signature covers the exact bytes of the body, so the right batch under another key gets
    // 403.
    EXPECT_EQ(post(batch, engine::HmacSha256Hex("another key of the same length!", batch)), 403) << db;
    // 2 << 20 is 2,097,152 bytes. The signature here belongs to an empty body, so 413 instead of
    // 403 shows that the size is judged before the signature.
    EXPECT_EQ(post(std::string(2 << 20, ' '), engine::HmacSha256Hex(secret, "")), 413) << db;
    EXPECT_EQ(post(batch, engine::HmacSha256Hex(secret, batch)), 202) << db;
    EXPECT_EQ(post(batch, engine::HmacSha256Hex(secret, batch)), 202) << db << ": a batch sent again counts once";
    Stop(server);

    // The server has exited by now, so each batch it accepted must already be in the database.
    // 3650 days is a window of about ten years.
    Outcome report = Kitserver({"report", "--db", db, "--since", "3650d", "--format", "csv"});
    ASSERT_EQ(report.code, 0) << db << ": " << report.output;
    // The row holds the project, the day taken from the batch's own time, and the counts. The
    // batch was accepted twice, so counting the repeat would turn a 1 into a 2.
    EXPECT_THAT(report.output, ::testing::HasSubstr("12,2026-12-24,1,1,0,0,0")) << db;
  }
  // Opening a missing SQLite file would normally create it. A mistyped path has to give an error
  // and leave no empty database behind.
  Outcome missing = Kitserver({"report", "--db", (dir.Path() / "none.db").string()});
  EXPECT_EQ(missing.code, 1);
  EXPECT_THAT(missing.output, ::testing::HasSubstr("there is no database file"));
  EXPECT_FALSE(fs::exists(dir.Path() / "none.db"));
}

// A server whose database goes away tells its load balancer at once, answers
// forms with a server error instead of old replies once the loss outlasts
// --stale-after, and comes back by itself with the database.
TEST(CliTest, AServerThatLosesItsDatabaseSaysSoAndComesBackWithIt) {
  TempDir dir;
  PostgresServer& database = PostgresServer::Get();
  const std::string postgres = database.NewDatabase();
  const fs::path catalogue = WriteCatalogue(dir.Path() / "source", BaseCatalogue());
  ASSERT_EQ(Kitserver({"import", catalogue.string(), "--db", postgres}).code, 0);
  // A low --stale-after lets the switch from old replies to errors happen well within the five
  // seconds allowed below.
  const Serving server =
      Serve({"--db", postgres, "--creatives", (dir.Path() / "copies").string(), "--stale-after", "1"});
  httplib::Client client("127.0.0.1", server.port);
  client.set_read_timeout(5, 0);
  const std::string form = "ProjectId=12&Signature=" + httplib::detail::encode_query_param(SignatureOf(12)) +
                           "&Version=1&Platform=UDP";
  auto status = [&](bool health) {
    auto res = health ? client.Get("/healthz") : client.Post("/daz/fetchproject.php", form,
                                                             "application/x-www-form-urlencoded");
    return res ? res->status : 0;
  };
  // Asks every 50 ms until the wanted status comes or the time is up, and returns the last status
  // seen, so a failure shows what the server really said. The limit is checked between requests
  // only, so one that hangs can overrun it by the client's read timeout.
  auto within = [&](bool health, int wanted, std::chrono::seconds limit) {
    const auto start = std::chrono::steady_clock::now();
    int got = status(health);
    while (got != wanted && std::chrono::steady_clock::now() - start < limit) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      got = status(health);
    }
    return got;
  };
  EXPECT_EQ(status(true), 200);
  // This reply has to succeed before the loss: it gives the server an old answer that it could
  // wrongly go on sending.
  EXPECT_EQ(status(false), 200);

  // Stops the whole database server and not just this test's database. Other tests use the same
  // one through Get(), so it has to be started again.
  database.Stop();
  EXPECT_EQ(within(true, 503, std::chrono::seconds(5)), 503);
  EXPECT_EQ(within(false, 500, std::chrono::seconds(5)), 500) << "no reply from before the loss";

  database.Start();
  EXPECT_EQ(within(true, 200, std::chrono::seconds(10)), 200);
  EXPECT_EQ(within(false, 200, std::chrono::seconds(5)), 200);
  Stop(server);
}

// Two servers on one PostgreSQL database answer every path as a server of
// the same catalogue in SQLite does, byte for byte; an import through the
// command line is answered by both within a second.
TEST(CliTest, TwoServersOnOnePostgresDatabaseAnswerAsSqliteDoes) {
  TempDir dir;
  const fs::path catalogue = WriteCatalogue(dir.Path() / "source", BaseCatalogue());
  const std::string sqlite = (dir.Path() / "kit.db").string();
  const std::string postgres = PostgresServer::Get().NewDatabase();
  Outcome toSqlite = Kitserver({"import", catalogue.string(), "--db", sqlite});
  ASSERT_EQ(toSqlite.code, 0) << toSqlite.output;
  Outcome toPostgres = Kitserver({"import", catalogue.string(), "--db", postgres});
  ASSERT_EQ(toPostgres.code, 0) << toPostgres.output;
  EXPECT_THAT(toPostgres.output, ::testing::HasSubstr("imported 6 projects and 8 creative files into PostgreSQL "
                                                      "database test"));
  EXPECT_THAT(toPostgres.output, ::testing::HasSubstr("(8 uploaded"));

  const Serving reference = Serve({"--db", sqlite});
  // Each server has its own folder for copies, so neither can answer with a file that the other
  // one fetched.
  const Serving servers[] = {Serve({"--db", postgres, "--creatives", (dir.Path() / "copies-a").string()}),
                             Serve({"--db", postgres, "--creatives", (dir.Path() / "copies-b").string()})};
  const std::string sig = httplib::detail::encode_query_param(SignatureOf(12));
  // The last form has a wrong signature, so that refusals are compared as well as good replies.
  const std::vector<std::pair<std::string, std::string>> forms{
      {"/daz/fetchproject.php", "ProjectId=12&Signature=" + sig + "&Version=1&Platform=UDP"},
      {"/daz/fetchadplacements.php", "ProjectId=12&Signature=" + sig + "&Platform=Google"},
      {"/em/fetchServerAdIds.php", "ProjectId=12&Signature=" + sig + "&Platform=Google"},
      {"/veltoads/scripts/fetchcpproject.php",
       "ProjectId=12&Signature=" + sig + "&Platform=Google&Brand=OsprinGames&Category=Arcade"},
      {"/veltoads/scripts/fetchcpadurl.php",
       "ProjectId1=15&ProjectId2=17&Signature=" + sig + "&Platform=Google&Count=2"},
      {"/daz/fetchproject.php", "ProjectId=12&Signature=wrong&Version=1&Platform=UDP"},
  };
  // Collects the replies in a fixed order, the forms first and then the files, each with its
  // status in front. Files carry their content type too, and a lost connection becomes a text of
  // its own, so it cannot equal a real reply.
  auto answers = [&](const Serving& s) {
    httplib::Client client("127.0.0.1", s.port);
    std::vector<std::string> replies;
    for (const auto& [path, body] : forms) {
      auto res = client.Post(path, body, "application/x-www-form-urlencoded");
      replies.push_back(res ? std::to_string(res->status) + " " + res->body : "no reply");
    }
    for (const char* path : {"/veltoads/ads/15/clip.mp4", "/veltoads/ads/17/icon.png", "/veltoads/ads/17/none.png",
                             "/getconfig/pubvendors"}) {
      auto res = client.Get(path);
      replies.push_back(res ? std::to_string(res->status) + " " + res->get_header_value("Content-Type") + " " +
                                  res->body
                            : "no reply");
    }
    return replies;
  };
  const std::vector<std::string> expected = answers(reference);
  // Guards against servers that agree only because all of them fail. Index 6 is the first GET
  // after the six forms, so it moves when a form is added.
  EXPECT_THAT(expected[6], ::testing::HasSubstr(CreativeBytes("15/clip.mp4")));
  for (const Serving& s : servers) EXPECT_EQ(answers(s), expected);

  Json changed = BaseCatalogue();
  changed["Projects"][0]["PromoTexts"] = {"Smash it again!"};
  Outcome again =
      Kitserver({"import", WriteCatalogue(dir.Path() / "changed", changed).string(), "--db", postgres});
  ASSERT_EQ(again.code, 0) << again.output;
  // Only a text changed, so no creative file is sent to the database a second time.
  EXPECT_THAT(again.output, ::testing::HasSubstr("(0 uploaded"));
  const auto imported = std::chrono::steady_clock::now();
  // Both servers share one deadline, counted from the end of the import. If the first uses up the
  // second, the loop for the other does not run and its empty body fails the check.
  for (const Serving& s : servers) {
    httplib::Client client("127.0.0.1", s.port);
    std::string body;
    while (body.find("Smash it again!") == std::string::npos &&
           std::chrono::steady_clock::now() - imported < std::chrono::seconds(1)) {
      // Asks as project 15 for a text that was changed in the first catalogue entry, which is
      // project 12: the new text has to reach the replies given to other games.
      auto res = client.Post("/veltoads/scripts/fetchcpproject.php",
                             "ProjectId=15&Signature=" + httplib::detail::encode_query_param(SignatureOf(15)) +
                                 "&Platform=Google&Brand=OsprinGames&Category=Action",
                             "application/x-www-form-urlencoded");
      body = res ? res->body : "";
    }
    EXPECT_THAT(body, ::testing::HasSubstr("Smash it again!"));
  }

  // The export stands on its own: its files beside it, imported elsewhere as it is.
  const fs::path out = dir.Path() / "backup.json";
  Outcome exported = Kitserver({"export", "--db", postgres, "--out", out.string()});
  ASSERT_EQ(exported.code, 0) << exported.output;
  // The folder takes its name from the output file: backup.json gets backup-files next to it. With
  // PostgreSQL the creative files come out of the database, so their bytes are compared too.
  EXPECT_EQ(ReadFile(dir.Path() / "backup-files" / "15" / "clip.mp4"), CreativeBytes("15/clip.mp4"));
  const std::string restored = (dir.Path() / "restored.db").string();
  ASSERT_EQ(Kitserver({"import", out.string(), "--db", restored}).code, 0);
  EXPECT_EQ(Json::parse(Kitserver({"export", "--db", restored}).output)["Projects"],
            Json::parse(ReadFile(out))["Projects"]);

  Stop(reference);
  for (const Serving& s : servers) Stop(s);
}

}  // namespace
}  // namespace kitserver::test
