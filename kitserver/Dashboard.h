#pragma once
// The publisher's dashboard on the admin address: an overview of the
// catalogue's projects and a page per project with its analytics figures,
// as HTML with charts drawn here in SVG, read-only and behind the admin
// token (HTTP Basic, the token as the password).
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "kitserver/Catalogue.h"
#include "kitserver/Endpoints.h"
#include "kitserver/EventStore.h"
#include "kitserver/Storage.h"

namespace kitserver {

// Dashboard paths on the admin address.
namespace DashboardPaths {
inline constexpr const char* kOverview = "/";
inline constexpr const char* kProject = "/project/";      // followed by the project number
inline constexpr const char* kCreatives = "/creatives/";  // followed by a creative's file link
inline constexpr const char* kStyle = "/dashboard.css";
}  // namespace DashboardPaths

// The text as HTML shows it: & < > " ' escaped, so that a name from the
// database is never markup, in an element or in an attribute.
std::string HtmlEscape(std::string_view text);

// Whether an Authorization header is "Basic" with the admin token as its
// password (any user name); the token is compared by digest, in constant
// time.
bool AdminAuthorized(std::string_view authorization, const Sha256& tokenDigest);

// The reply to a request without the token, or with a wrong one: 401 and a
// Basic challenge, so that a browser asks for it.
Reply AdminUnauthorized();

class Dashboard {
 public:
  Dashboard(Storage& store, EventStore& eventStore) : storage(store), events(eventStore) {}

  // The page at `path` ("/", "/project/12", "/dashboard.css") for the period
  // `query` asks for ("since=30d"; 7 days by default); 404 for any other
  // path. Throws StorageError when a database fails.
  Reply Page(std::string_view path, std::string_view query,
             std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

 private:
  Storage& storage;
  EventStore& events;
};

}  // namespace kitserver
