// Creative files, the region answer and the privacy pages, over HTTP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/kitserver/Harness.h"

namespace kitserver::test {
namespace {

TEST(CreativeFilesTest, AreServedAsTheirBytesWithTheirContentType) {
  Server server;
  struct Case {
    std::string link;
    std::string type;
  };
  // The cases cover four file endings in three project folders, so the content type has to follow
  // the ending.
  for (const Case& c : std::vector<Case>{{"12/icon.png", "image/png"},
                                         {"15/full-a.jpg", "image/jpeg"},
                                         {"15/clip.mp4", "video/mp4"},
                                         {"17/trailer.webm", "video/webm"}}) {
    auto res = server.Client().Get(("/veltoads/ads/" + c.link).c_str());
    ASSERT_TRUE(res) << c.link;
    EXPECT_EQ(res->status, 200) << c.link;
    // CreativeBytes gives the expected content for a link, so serving another project's file would
    // show here.
    EXPECT_EQ(res->body, CreativeBytes(c.link));
    EXPECT_EQ(res->get_header_value("Content-Type"), c.type) << c.link;
  }
  auto missing = server.Client().Get("/veltoads/ads/15/none.png");
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
}

TEST(CreativeFilesTest, LargeFilesArriveWhole) {
  Server server;
  // 3 MiB and 17 bytes, 3145745 in all: too odd a size to end on a block boundary, so a last
  // partial block has to arrive too.
  std::string bytes(3 * 1024 * 1024 + 17, '\0');
  // The pattern runs 0, 138, 25 and so on, and repeats after 251 bytes. As 251 is odd and prime, a
  // block of a power-of-two size that was lost, doubled or swapped would shift the pattern and be
  // noticed. Zero bytes occur as well, so the content can't be treated as a C string.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7919 % 251);
  WriteFile(server.Creatives() / "15" / "big.mp4", bytes);
  auto res = server.Client().Get("/veltoads/ads/15/big.mp4");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body.size(), bytes.size());
  // Compared inside EXPECT_TRUE so that a failure doesn't print both three-megabyte strings.
  EXPECT_TRUE(res->body == bytes);
}

TEST(CreativeFilesTest, AReplacedFileIsServedAnew) {
  Server server;
  auto get = [&] { return server.Client().Get("/veltoads/ads/15/icon.png")->body; };
  // Fetched once before the replacement, so that anything the server remembers about the old file
  // is in place when the new one arrives.
  EXPECT_EQ(get(), CreativeBytes("15/icon.png"));
  // As a new import replaces it.
  TempDir source;
  WriteFile(source.Path() / "15" / "icon.png", "a new icon, longer than the old one");
  // The smallest catalogue that will do: the copy is given one project with one file link,
  // relative to both the source folder and the creatives folder.
  Catalogue catalogue;
  catalogue.projects.push_back({});
  catalogue.projects[0].creatives.push_back({AdTypes::ICON, "15/icon.png"});
  CopyCreativeFiles(catalogue, source.Path(), server.Creatives());
  EXPECT_EQ(get(), "a new icon, longer than the old one");
  // The ".importing" name must be gone after the copy; left in the creatives folder it would be a
  // stray file beside the real one.
  EXPECT_FALSE(fs::exists(server.Creatives() / "15" / "icon.png.importing"));
}

// A range is answered from the file alone: one that starts at or past the
// end is refused with the file's size, one that runs past it is cut at the
// end, and no reply carries a byte from outside the file.
TEST(CreativeFilesTest, RangesStayInsideTheFile) {
  Server server;
  const std::string bytes = CreativeBytes("15/icon.png");
  // The last byte has offset n - 1. A range starting at n is therefore already past the end, while
  // one that merely ends beyond it is shortened to n - 1.
  const std::size_t n = bytes.size();
  const std::string size = std::to_string(n);
  struct Case {
    std::string range;
    std::string status;        // the status line's start
    std::string contentRange;  // empty: none
    std::string body;
  };
  const std::vector<Case> cases{
      {"bytes=0-4", "HTTP/1.1 206", "bytes 0-4/" + size, bytes.substr(0, 5)},
      {"bytes=5-", "HTTP/1.1 206", "bytes 5-" + std::to_string(n - 1) + "/" + size, bytes.substr(5)},
      {"bytes=5-50000000", "HTTP/1.1 206", "bytes 5-" + std::to_string(n - 1) + "/" + size, bytes.substr(5)},
      {"bytes=-4", "HTTP/1.1 206", "bytes " + std::to_string(n - 4) + "-" + std::to_string(n - 1) + "/" + size,
       bytes.substr(n - 4)},
      {"bytes=-50000000", "HTTP/1.1 206", "bytes 0-" + std::to_string(n - 1) + "/" + size, bytes},
      {"bytes=" + size + "-50000000", "HTTP/1.1 416", "bytes */" + size, ""},
      {"bytes=" + size + "-", "HTTP/1.1 416", "bytes */" + size, ""},
      {"bytes=" + std::to_string(n + 4096) + "-" + std::to_string(n + 8192), "HTTP/1.1 416", "bytes */" + size, ""},
  };
  // The head comes back without the blank line and without the line end of its last field. A
  // response with no blank line is all head and has an empty body.
  auto split = [](const std::string& response) {
    const std::size_t end = response.find("\r\n\r\n");
    return end == std::string::npos ? std::pair{response, std::string()}
                                    : std::pair{response.substr(0, end), response.substr(end + 4)};
  };
  for (const Case& c : cases) {
    // Sent as raw text so that head and body are judged as they come over the wire. "Connection:
    // close" makes the end of the connection the end of the reply.
    const auto [head, body] = split(server.Raw(
        "GET /veltoads/ads/15/icon.png HTTP/1.1\r\nHost: x\r\nRange: " + c.range + "\r\nConnection: close\r\n\r\n"));
    EXPECT_THAT(head, ::testing::StartsWith(c.status)) << c.range;
    EXPECT_THAT(head, ::testing::HasSubstr("\r\nContent-Range: " + c.contentRange + "\r\n")) << c.range << "\n" << head;
    EXPECT_EQ(body, c.body) << c.range;
  }
  // Several ranges at once, some past the end: the whole file, or a refusal;
  // never anything else.
  for (const std::string& ranges : std::vector<std::string>{"bytes=0-1," + size + "-50000000", "bytes=0-1,3-4",
                                                            "bytes=-1,-2,-3", "bytes=50000000-,0-"}) {
    const auto [head, body] = split(server.Raw("GET /veltoads/ads/15/icon.png HTTP/1.1\r\nHost: x\r\nRange: " + ranges +
                                               "\r\nConnection: close\r\n\r\n"));
    if (head.starts_with("HTTP/1.1 200")) {
      EXPECT_EQ(body, bytes) << ranges;
    } else {
      EXPECT_THAT(head, ::testing::StartsWith("HTTP/1.1 416")) << ranges << "\n" << head;
    }
  }
}

// A creative carries its SHA-256 as its tag and its time of change; a client
// that names the tag is answered 304 without the bytes, and HEAD tells the
// length without sending them.
TEST(CreativeFilesTest, ATaggedFileIsNotSentAgain) {
  Server server;
  const std::string bytes = CreativeBytes("15/icon.png");
  // An ETag includes its quotes, so they are part of the expected text. It is computed from the
  // bytes, so it follows the content and not the name or time of the file.
  const std::string tag = "\"" + ToHex(DigestOf(bytes)) + "\"";
  auto get = server.Client().Get("/veltoads/ads/15/icon.png");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->get_header_value("ETag"), tag);
  EXPECT_THAT(get->get_header_value("Last-Modified"),
              ::testing::MatchesRegex("[A-Z][a-z]{2}, [0-9]{2} [A-Z][a-z]{2} 20[0-9]{2} [0-9:]{8} GMT"));
  struct Case {
    std::string ifNoneMatch;
    int status;
  };
  // If-None-Match compares weakly, so the W/ prefix is ignored, and it may hold a list or "*". The
  // last case is an opening quote, the first 19 hex digits and a closing quote: a mere beginning
  // of the tag must not count as a match.
  for (const Case& c : std::vector<Case>{{tag, 304},
                                         {"W/" + tag, 304},
                                         {"\"other\", " + tag, 304},
                                         {"*", 304},
                                         {"\"other\"", 200},
                                         {tag.substr(0, 20) + "\"", 200}}) {
    auto res = server.Client().Get("/veltoads/ads/15/icon.png", {{"If-None-Match", c.ifNoneMatch}});
    ASSERT_TRUE(res) << c.ifNoneMatch;
    EXPECT_EQ(res->status, c.status) << c.ifNoneMatch;
    EXPECT_EQ(res->body, c.status == 200 ? bytes : "") << c.ifNoneMatch;
    EXPECT_EQ(res->get_header_value("ETag"), tag);
  }
  const std::string head =
      server.Raw("HEAD /veltoads/ads/15/icon.png HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_THAT(head, ::testing::StartsWith("HTTP/1.1 200"));
  EXPECT_THAT(head, ::testing::HasSubstr("\r\nContent-Length: " + std::to_string(bytes.size()) + "\r\n"));
  EXPECT_THAT(head, ::testing::EndsWith("\r\n\r\n")) << "a HEAD reply carried a body";
}

// No path, however spelled, reaches a file outside the creatives folder.
TEST(CreativeFilesTest, PathsCannotLeaveTheCreativesFolder) {
  Server server;
  // Both marked files lie outside the creatives folder. The folder creatives-other is there for
  // path comparisons made as text, where a bare prefix "creatives" would fit it too.
  WriteFile(server.Dir() / "secret.txt", "SECRET");
  WriteFile(server.Creatives().parent_path() / "creatives-other" / "x.png", "SECRET");
  // These links lie inside the folder and their paths look plain, so only resolving them shows
  // that they lead out.
  fs::create_directory_symlink(server.Dir(), server.Creatives() / "15" / "up");
  fs::create_symlink(server.Dir() / "secret.txt", server.Creatives() / "15" / "link.png");
  // The spellings differ in when the path becomes dangerous: as written, after one decoding (%2e
  // is a dot, %2f a slash, %5c a backslash), or after a second one (%252e). The absolute paths
  // drop their first slash because the text before them supplies it. In the last target a name cut
  // at the %00 would be an existing file.
  const std::vector<std::string> targets{
      "/veltoads/ads/../secret.txt",
      "/veltoads/ads/15/../../secret.txt",
      "/veltoads/ads/%2e%2e/secret.txt",
      "/veltoads/ads/%2E%2E%2Fsecret.txt",
      "/veltoads/ads/15%2f..%2f..%2fsecret.txt",
      "/veltoads/ads/..%5csecret.txt",
      "/veltoads/ads/%252e%252e/secret.txt",
      "/veltoads/ads//" + server.Dir().string().substr(1) + "/secret.txt",
      "/veltoads/ads/%2F" + server.Dir().string().substr(1) + "/secret.txt",
      "/veltoads/ads/./15/../../secret.txt",
      "/veltoads/ads/../creatives-other/x.png",
      "/veltoads/ads/15/up/secret.txt",
      "/veltoads/ads/15/link.png",
      "/veltoads/ads/15/icon.png%00.txt",
  };
  for (const std::string& target : targets) {
    // Raw, so that the target reaches the server letter for letter, with no client tidying or
    // encoding it first.
    std::string response = server.Raw("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    EXPECT_THAT(response, ::testing::Not(::testing::HasSubstr("SECRET"))) << target;
    EXPECT_THAT(response,
                ::testing::AnyOf(::testing::StartsWith("HTTP/1.1 404"), ::testing::StartsWith("HTTP/1.1 400")))
        << target;
  }
}

TEST(CreativeFilesTest, ResolveAcceptsOnlyPlainRelativePaths) {
  TempDir dir;
  WriteFile(dir.Path() / "12" / "icon.png", "x");
  // The result is the resolved path, so the expected one starts from the canonical form of the
  // temporary folder, which may itself be reached through a link.
  EXPECT_EQ(ResolveCreative(dir.Path(), "12/icon.png"), fs::canonical(dir.Path()) / "12" / "icon.png");
  // An empty path is the sign of refusal. Some of these would lead to the existing file once
  // tidied, such as "12/./icon.png" and "12/../12/icon.png"; they are refused for their spelling
  // and not corrected.
  for (std::string_view bad : {"", "/etc/passwd", "12//icon.png", "12/./icon.png", "12/../12/icon.png", "..",
                               "12\\icon.png", "12/icon.png/", "12/\x01.png"})
    EXPECT_TRUE(ResolveCreative(dir.Path(), bad).empty()) << bad;
}

TEST(RegionAnswerTest, FollowsTheServerOption) {
  struct Case {
    RegionAnswer answer;
    int status;
    std::string body;
  };
  // Unavailable stands for a service that gives no answer, so only its status is checked and the
  // empty body in the case isn't compared.
  for (const Case& c : std::vector<Case>{{RegionAnswer::InEEA, 200, R"({"is_request_in_eea_or_unknown":true})"},
                                         {RegionAnswer::OutsideEEA, 200, R"({"is_request_in_eea_or_unknown":false})"},
                                         {RegionAnswer::Unavailable, 503, ""}}) {
    ServerOptions options;
    options.region = c.answer;
    Server server(BaseCatalogue(), options);
    auto res = server.Client().Get(kRegionPath);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, c.status);
    if (c.status == 200) {
      EXPECT_EQ(res->body, c.body);
      EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");
    }
  }
}

TEST(PrivacyPageTest, ExistsForEachBrandOnly) {
  Server server;
  for (std::string brand : {"ZazuriDavuz", "BrindleStudio", "Tavemark", "OsprinGames"}) {
    auto res = server.Client().Get((std::string(kPrivacyPath) + brand).c_str());
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    EXPECT_THAT(res->body, ::testing::HasSubstr(brand + " Privacy Policy"));
  }
  // An unknown name must not fall back to some general page.
  auto res = server.Client().Get((std::string(kPrivacyPath) + "Nobody").c_str());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

TEST(SlowClientTest, IsDisconnectedAfterTheTimeout) {
  Server server;  // two-second timeout
  // A plain socket, because a client library would send a complete request.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(server.Port()));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The blank line that ends a request head is left out, so the server has to go on waiting for
  // more until its own timeout.
  std::string partial = "POST /daz/fetchproject.php HTTP/1.1\r\nHost: x\r\n";
  ASSERT_EQ(::write(fd, partial.data(), partial.size()), static_cast<ssize_t>(partial.size()));
  // Bounds the reads below: if the server never closed, the read would fail after ten seconds and
  // the time check would report it, instead of the test hanging.
  timeval wait{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
  auto start = std::chrono::steady_clock::now();
  std::string response;
  char buf[256];
  // Ends when read returns 0, the server having closed, or -1 on an error or our own timeout. The
  // elapsed time tells a prompt close from that timeout.
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) response.append(buf, static_cast<std::size_t>(n));
  auto waited = std::chrono::steady_clock::now() - start;
  ::close(fd);
  // Closed well before our own ten-second wait, at most with a refusal.
  EXPECT_LT(waited, std::chrono::seconds(8));
  // Both endings are accepted, a silent close and a reply first, but a reply has to be a 4xx
  // status.
  if (!response.empty()) {
    EXPECT_THAT(response, ::testing::StartsWith("HTTP/1.1 4"));
  }
}

}  // namespace
}  // namespace kitserver::test
