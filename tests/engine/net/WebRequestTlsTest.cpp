// HTTPS: a server whose certificate is not trusted is refused, and one whose
// authority is trusted answers.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "engine/core/Runtime.h"
#include "engine/core/Scene.h"
#include "engine/net/WebRequest.h"
#include "tests/shared/TestDir.h"

namespace {
using namespace engine;

// Writes a fresh self-signed certificate for 127.0.0.1 and its key.
void WriteSelfSigned(const std::filesystem::path& cert, const std::filesystem::path& key) {
  EVP_PKEY* pkey = EVP_EC_gen("P-256");
  X509* x = X509_new();
  // Versions count from zero, so 2 means X.509 version 3, the one that allows the extensions added
  // below.
  X509_set_version(x, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
  // Starts a minute in the past, so the certificate is already valid when the first handshake
  // checks it, and lasts an hour.
  X509_gmtime_adj(X509_getm_notBefore(x), -60);
  X509_gmtime_adj(X509_getm_notAfter(x), 3600);
  X509_set_pubkey(x, pkey);
  X509_NAME* name = X509_get_subject_name(x);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                             0);
  // Issuer and subject are the same name, which together with signing by its own key makes the
  // certificate self-signed.
  X509_set_issuer_name(x, name);
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, x, x, nullptr, nullptr, 0);
  // The address is given as an IP entry because a client that connects to an IP address looks for
  // it there. CA:TRUE lets the certificate act as its own authority once a test trusts it.
  for (auto [nid, value] :
       {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "CA:TRUE"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    // The certificate takes a copy, so the extension is freed right after; -1 appends it at the
    // end.
    X509_add_ext(x, ext, -1);
    X509_EXTENSION_free(ext);
  }
  // Signing comes last because the signature covers every field and extension set before it.
  X509_sign(x, pkey, EVP_sha256());
  FILE* f = std::fopen(cert.c_str(), "wb");
  PEM_write_X509(f, x);
  std::fclose(f);
  f = std::fopen(key.c_str(), "wb");
  // Written without a cipher or password, so the server can load the key unattended.
  PEM_write_PrivateKey(f, pkey, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  X509_free(x);
  EVP_PKEY_free(pkey);
}

// An HTTPS loopback server with a fresh self-signed certificate; /down
// redirects to `downTo`.
class TlsServer {
 public:
  // The files must be written before the SSLServer is built from them, which is why the server is
  // held by pointer and created here.
  TlsServer(const std::filesystem::path& cert, const std::filesystem::path& key, std::string downTo = {}) {
    WriteSelfSigned(cert, key);
    server = std::make_unique<httplib::SSLServer>(cert.c_str(), key.c_str());
    server->Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("secure", "text/plain"); });
    // `downTo` is captured by value because the handler outlives the constructor's parameter.
    server->Get("/down", [downTo](const httplib::Request&, httplib::Response& res) { res.set_redirect(downTo); });
    port = server->bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server->listen_after_bind(); });
    while (!server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~TlsServer() {
    server->stop();
    thread.join();
  }
  // Ends in a slash, so callers append a path such as "down" without one.
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port) + "/"; }

 private:
  std::unique_ptr<httplib::SSLServer> server;
  int port = 0;
  std::thread thread;
};

// A plain HTTP loopback server: /plain answers and counts its requests, /up
// redirects to `upTo`.
class PlainServer {
 public:
  PlainServer() {
    server.Get("/plain", [this](const httplib::Request&, httplib::Response& res) {
      // Counted on a server thread and read by the test, hence atomic.
      ++hits;
      res.set_content("plain", "text/plain");
    });
    server.Get("/up", [this](const httplib::Request&, httplib::Response& res) {
      // The target may be changed by RedirectUpTo while the server is already running.
      std::lock_guard lock(mutex);
      res.set_redirect(upTo);
    });
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~PlainServer() {
    server.stop();
    thread.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
  void RedirectUpTo(std::string url) {
    std::lock_guard lock(mutex);
    upTo = std::move(url);
  }
  std::atomic<int> hits{0};

 private:
  httplib::Server server;
  int port = 0;
  std::thread thread;
  std::mutex mutex;
  std::string upTo;
};

class WebRequestTlsTest : public ::testing::Test {
 protected:
  WebRequestTlsTest() { SceneManager::CreateScene("Test"); }

  // Requests a path on the HTTPS server and steps frames until it is done or 10 s have passed. The
  // request is returned in either case, so the caller has to check its result.
  std::shared_ptr<WebRequest> Fetch(const std::string& path = {}) {
    auto request = WebRequest::Get(server.Url() + path);
    request->SendWebRequest();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!request->isDone() && std::chrono::steady_clock::now() < deadline) {
      runtime.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return request;
  }

  // The order of these members matters: the folder must exist before the certificate is written
  // into it, and the plain server must have its port before the HTTPS server is given its address.
  // Destruction runs the other way, so the folder goes last.
  sr_test::TempFolder folder;
  std::filesystem::path cert = folder.path() / "server.pem", key = folder.path() / "server.key";
  PlainServer plain;
  TlsServer server{cert, key, plain.Url() + "plain"};  // outlives the runtime, whose connections it would wait for
  Runtime runtime{{.dataDir = folder.path() / "data"}};
};

TEST_F(WebRequestTlsTest, AnUntrustedCertificateIsRefused) {
  auto request = Fetch();
  EXPECT_EQ(request->result(), WebRequest::Result::ConnectionError);
  // Looking for the word tells a refused certificate apart from other connection errors, such as a
  // refused connection.
  EXPECT_NE(request->error().find("certificate"), std::string::npos) << request->error();
  EXPECT_TRUE(request->data().empty());
}

TEST_F(WebRequestTlsTest, AServerOfATrustedAuthorityAnswers) {
  // The self-signed certificate is its own authority, so the server's file doubles as the list to
  // trust. It has to be set before the request is sent.
  WebRequest::SetCertificateAuthorities(cert);
  auto request = Fetch();
  EXPECT_EQ(request->result(), WebRequest::Result::Success) << request->error();
  EXPECT_EQ(request->text(), "secure");
}

// A redirect may lead from http up to https, never from https down to http.
TEST_F(WebRequestTlsTest, RedirectsNeverLeadDownToPlainHttp) {
  WebRequest::SetCertificateAuthorities(cert);
  auto down = Fetch("down");
  // The authority is trusted here, so the handshake succeeds and the redirect itself is what ends
  // the request.
  EXPECT_EQ(down->result(), WebRequest::Result::ProtocolError) << down->error();
  // The redirect points at /plain, which counts each request it answers; zero means that nothing
  // was sent there.
  EXPECT_EQ(plain.hits, 0);

  // Can only be set now, because the HTTPS server is created after the plain one and its port was
  // not known earlier.
  plain.RedirectUpTo(server.Url());
  // Fetch only asks the HTTPS server, so the request to the plain one is sent and stepped by hand.
  auto up = WebRequest::Get(plain.Url() + "up");
  up->SendWebRequest();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!up->isDone() && std::chrono::steady_clock::now() < deadline) {
    runtime.Step();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(up->result(), WebRequest::Result::Success) << up->error();
  EXPECT_EQ(up->text(), "secure");
}

}  // namespace
