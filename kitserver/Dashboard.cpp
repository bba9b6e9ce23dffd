/*
 * Builds the admin pages as plain HTML and SVG text, without any script. Dashboard::Page picks the
 * stylesheet, the overview or one project's page by path, checks the period, then reads the
 * catalogue and the report and sums the report's rows into Totals by project, day or creative. The
 * helpers above it turn those sums into table cells, bars and the daily chart. Text is escaped
 * where it enters the markup, and Html() wraps every answer in the same headers. AdminAuthorized
 * and AdminUnauthorized are the sign-in half, which Page does not call itself.
 */
#include "kitserver/Dashboard.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>
#include <tuple>
#include <vector>

#include "kitserver/Report.h"
#include "kitserver/Signature.h"

namespace kitserver {

namespace {

using Clock = std::chrono::system_clock;

// Nothing but the server's own stylesheet and pictures: no script, no inline
// style, no font or anything else from elsewhere, and no framing.
constexpr const char* kPolicy =
    "default-src 'none'; img-src 'self'; media-src 'self'; style-src 'self'; base-uri 'none'; "
    "form-action 'none'; frame-ancestors 'none'";

// The longest retention `serve` takes: a longer period would show no more.
constexpr std::chrono::hours kLongestPeriod{24 * 3650};

// The policy allows no style attributes, so the charts get their colours through the classes at
// the end: "imp", "clk", "rate", "track" and "grid" must keep the names used in DailyChart and
// RateBar.
constexpr const char* kStyle =
    R"css(:root{color-scheme:light;--ink:#1d2330;--muted:#667085;--line:#e4e7ec;--imp:#3b6fd8;--clk:#f08a24}
*{box-sizing:border-box}
body{margin:0;font:15px/1.45 system-ui,sans-serif;color:var(--ink);background:#f6f7f9}
header{display:flex;align-items:center;gap:24px;padding:12px 28px;background:#1d2330;color:#fff}
header a{color:#fff;text-decoration:none}
header .home{font-weight:700;letter-spacing:.02em}
nav a{margin-right:6px;padding:3px 10px;border-radius:12px;color:#cfd6e4}
nav a.on{background:#fff;color:#1d2330}
main{max-width:1080px;margin:0 auto;padding:20px 28px 40px}
h1{font-size:24px;margin:8px 0 2px}
h2{font-size:17px;margin:28px 0 10px}
.period{color:var(--muted);margin:0 0 16px}
.tiles{display:flex;flex-wrap:wrap;gap:12px;margin:0;padding:0}
.tiles div{background:#fff;border:1px solid var(--line);border-radius:8px;padding:10px 16px;min-width:120px}
.tiles dt{color:var(--muted);font-size:13px}
.tiles dd{margin:0;font-size:22px;font-weight:600}
table{border-collapse:collapse;width:100%;background:#fff;border:1px solid var(--line);border-radius:8px}
th,td{padding:7px 12px;border-bottom:1px solid var(--line);text-align:left;vertical-align:middle}
thead th{color:var(--muted);font-weight:600;font-size:13px}
td.n,th.n{text-align:right;font-variant-numeric:tabular-nums}
td.picture{width:80px}
td.picture img,td.picture video{display:block;max-width:64px;max-height:48px;border-radius:6px}
.none{color:var(--muted)}
svg.chart{display:block;width:100%;height:auto;background:#fff;border:1px solid var(--line);border-radius:8px}
svg text{font:12px system-ui,sans-serif;fill:var(--muted)}
.grid{stroke:var(--line)}
.imp{fill:var(--imp)}
.clk{fill:var(--clk)}
.rate{fill:var(--imp)}
.track{fill:var(--line)}
)css";

// Error pages and the stylesheet go through here too, so no answer built in this code lacks the
// policy. "no-store" keeps the figures out of browser and proxy caches.
Reply Html(int status, std::string body) {
  return {status,
          "text/html; charset=utf-8",
          std::move(body),
          {{"Content-Security-Policy", kPolicy},
           {"X-Content-Type-Options", "nosniff"},
           {"Referrer-Policy", "no-referrer"},
           {"Cache-Control", "no-store"}}};
}

// Only the title is escaped here. `nav` and `main` are inserted as markup, so whoever builds them
// has to escape the names and texts inside.
std::string Document(std::string_view title, std::string_view nav, std::string_view main) {
  return fmt::format(
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
      "<title>{}</title><link rel=\"stylesheet\" href=\"{}\"></head>\n<body><header><a class=\"home\" href=\"{}\">"
      "kitserver dashboard</a>{}</header>\n<main>\n{}</main></body></html>\n",
      HtmlEscape(title), DashboardPaths::kStyle, DashboardPaths::kOverview, nav, main);
}

// A path part as it goes into a link: every byte but letters, digits,
// "-._~" and "/" percent-encoded (the server decodes them again).
std::string UrlPath(std::string_view text) {
  // "12/a b.png" becomes "12/a%20b.png". The loop takes unsigned char because isalnum() is
  // undefined for negative values, which bytes of UTF-8 text can be where char is signed.
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/')
      out += static_cast<char>(c);
    else
      out += fmt::format("%{:02X}", c);
  }
  return out;
}

// The value of `key` in a query string, nullopt when absent.
std::optional<std::string_view> QueryValue(std::string_view query, std::string_view key) {
  // The first match wins, and the key must be followed by "=": looking for "since" passes over
  // "sincere=1". The value comes back as it was sent, without percent-decoding, and "since=" gives
  // an empty value, not nullopt.
  while (!query.empty()) {
    const std::size_t amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    if (pair.starts_with(key) && pair.size() > key.size() && pair[key.size()] == '=')
      return pair.substr(key.size() + 1);
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

// PeriodLine reads the first and last entry of `days`, so the list must not be empty.
struct Period {
  std::string text;  // "7d", as asked
  std::int64_t startMs;
  std::vector<std::string> days;  // each day from the first to today, "2026-12-24"
};

// The day in UTC, whatever the server's time zone. The text has to be spelled like the day in the
// report's rows, because the chart and the day table find their sums by comparing these strings.
std::string DayOf(Clock::time_point t) { return fmt::format("{:%Y-%m-%d}", fmt::gmtime(Clock::to_time_t(t))); }

Period PeriodOf(std::string_view text, std::chrono::hours since, Clock::time_point now) {
  Period p{std::string(text), PeriodStartMs(since, now), {}};
  const auto last = std::chrono::floor<std::chrono::days>(now);
  // `last` is today's midnight, so a start at midnight reaches today as well: from 2026-12-18
  // 00:00, asked on 2026-12-24 at 15:00, come the seven days 18 to 24. UTC days are all 24 hours
  // long, so the steps do not drift.
  for (auto day = Clock::time_point(std::chrono::milliseconds(p.startMs)); day <= last; day += std::chrono::days(1))
    p.days.push_back(DayOf(day));
  return p;
}

// The period links, the one shown marked.
std::string Nav(std::string_view path, const Period& period) {
  std::string out = "<nav>";
  using Choice = std::pair<const char*, const char*>;
  // The mark goes by the text as asked, not by its length: "168h" covers the hours of "7d" but
  // marks no link.
  for (const auto& [choice, label] : {Choice{"7d", "7 days"}, Choice{"30d", "30 days"}, Choice{"90d", "90 days"}})
    out += fmt::format("<a{} href=\"{}?since={}\">{}</a>", period.text == choice ? " class=\"on\"" : "",
                       HtmlEscape(UrlPath(path)), choice, label);
  return out + "</nav>";
}

std::string PeriodLine(const Period& period) {
  return fmt::format("<p class=\"period\">From {} to {} (UTC), {} days</p>\n", period.days.front(), period.days.back(),
                     period.days.size());
}

// One sum for both kinds of report row. Each Add touches only the fields its kind carries, so
// daily figures and cross-promotion figures can be added to the same entry in any order.
struct Totals {
  std::int64_t sessions = 0, started = 0, won = 0, failed = 0, dropped = 0, impressions = 0, clicks = 0;
  void Add(const DailyFigures& d) {
    sessions += d.sessions;
    started += d.levelsStarted;
    won += d.levelsWon;
    failed += d.levelsFailed;
    dropped += d.droppedOnDevices;
  }
  void Add(const CrossPromoFigures& p) {
    impressions += p.impressions;
    clicks += p.clicks;
  }
};

// `cls` goes in unescaped: pass only fixed class names. The leading "n" is what aligns the number
// to the right.
std::string Cell(std::string_view cls, std::int64_t n) { return fmt::format("<td class=\"n {}\">{}</td>", cls, n); }

// The largest of `values` rounded up to 1, 2 or 5 times a power of ten, so
// that the axis reads in round steps.
std::int64_t AxisTop(std::int64_t largest) {
  // For 37 the tries run 1, 2, 5, 10, 20 and stop at 50. The floor of 4 serves the chart's four
  // steps: without events the axis still reads 0, 1, 2, 3, 4, and the division by the top value
  // never meets a zero.
  std::int64_t step = 1;
  while (true) {
    for (std::int64_t m : {1, 2, 5})
      if (m * step >= largest) return std::max<std::int64_t>(m * step, 4);
    step *= 10;
  }
}

// Impressions and clicks per day as pairs of bars.
std::string DailyChart(const Period& period, const std::map<std::string, Totals>& byDay) {
  constexpr double kWidth = 960, kHeight = 260, kLeft = 52, kRight = 16, kTop = 34, kBottom = 30;
  const double plotWidth = kWidth - kLeft - kRight, plotHeight = kHeight - kTop - kBottom;
  std::int64_t largest = 0;
  // Impressions and clicks share one axis, so the top comes from the larger of the two over all
  // days.
  for (const auto& [day, t] : byDay) largest = std::max({largest, t.impressions, t.clicks});
  const std::int64_t top = AxisTop(largest);
  auto y = [&](std::int64_t n) {
    // SVG counts y downwards: zero lies at 34 + 196 = 230, the foot of the plot, and `top` at 34.
    return kTop + plotHeight * (1.0 - static_cast<double>(n) / static_cast<double>(top));
  };
  std::string svg = fmt::format(
      "<svg class=\"chart\" id=\"daily-chart\" viewBox=\"0 0 {} {}\" role=\"img\" "
      "aria-labelledby=\"daily-chart-title\">"
      "<title id=\"daily-chart-title\">Impressions and clicks per day</title>\n",
      kWidth, kHeight);
  for (int i = 0; i <= 4; ++i) {
    // Whole-number division can make the steps uneven: a top of 10 gives 0, 2, 5, 7, 10. The line
    // is drawn at the rounded value, so its label and its height still agree.
    const std::int64_t n = top * i / 4;
    svg += fmt::format(
        "<line class=\"grid\" x1=\"{0}\" x2=\"{1}\" y1=\"{2:.1f}\" y2=\"{2:.1f}\"/>"
        "<text x=\"{3}\" y=\"{4:.1f}\" text-anchor=\"end\">{5}</text>\n",
        kLeft, kWidth - kRight, y(n), kLeft - 8, y(n) + 4, n);
  }
  const double slot = plotWidth / static_cast<double>(period.days.size());
  // Seven days get slots of about 127 units and the full bar width of 18; ninety days get slots of
  // about 9.9 and bars of about 3.6, so that a pair and its gap stay inside the slot.
  const double bar = std::min(18.0, slot * 0.36);
  // The division rounds up: 7 days give 1, a label each day, 30 days give 3 and 90 days give 7,
  // which makes 13 labels.
  const std::size_t labelEvery = (period.days.size() + 13) / 14;  // at most 14 labels
  for (std::size_t i = 0; i < period.days.size(); ++i) {
    const std::string& day = period.days[i];
    const auto it = byDay.find(day);
    // A day without events keeps its slot with bars of height zero, so the time axis has no gaps.
    const Totals t = it == byDay.end() ? Totals{} : it->second;
    const double middle = kLeft + slot * (static_cast<double>(i) + 0.5);
    using Bar = std::tuple<const char*, std::int64_t, double, const char*>;
    // The two bars stand on either side of the slot's middle with two units between them. Each
    // starts at y(n) and reaches down to the zero line, hence the height as a difference.
    for (const auto& [cls, n, x, what] :
         {Bar{"imp", t.impressions, middle - bar - 1, "impressions"}, Bar{"clk", t.clicks, middle + 1, "clicks"}})
      svg += fmt::format(
          "<rect class=\"{}\" x=\"{:.1f}\" y=\"{:.1f}\" width=\"{:.1f}\" height=\"{:.1f}\"><title>{}: {} {}</title>"
          "</rect>\n",
          cls, x, y(n), bar, kTop + plotHeight - y(n), day, n, what);
    // Cutting five characters drops the year: "2026-12-24" is labelled "12-24".
    if (i % labelEvery == 0)
      svg += fmt::format("<text x=\"{:.1f}\" y=\"{}\" text-anchor=\"middle\">{}</text>\n", middle, kHeight - 10,
                         day.substr(5));
  }
  svg += fmt::format(
      "<rect class=\"imp\" x=\"{0}\" y=\"12\" width=\"12\" height=\"12\"/><text x=\"{1}\" y=\"22\">impressions</text>"
      "<rect class=\"clk\" x=\"{2}\" y=\"12\" width=\"12\" height=\"12\"/><text x=\"{3}\" y=\"22\">clicks</text>\n",
      kLeft, kLeft + 18, kLeft + 110, kLeft + 128);
  return svg + "</svg>\n";
}

// A click-through rate as a bar against the highest of the page.
std::string RateBar(std::int64_t clicks, std::int64_t impressions, double highest) {
  constexpr double kWidth = 160;
  // Without impressions the rate counts as 0, and without any rate on the page the width does too,
  // so neither division sees a zero. A rate of 0.02 against a highest of 0.05 fills 160 * 0.02 /
  // 0.05 = 64 units.
  const double rate = impressions > 0 ? static_cast<double>(clicks) / static_cast<double>(impressions) : 0.0;
  const double width = highest > 0 ? kWidth * rate / highest : 0.0;
  return fmt::format(
      "<svg viewBox=\"0 0 {0} 14\" width=\"{0}\" height=\"14\" aria-hidden=\"true\"><rect class=\"track\" x=\"0\" "
      "y=\"0\" width=\"{0}\" height=\"14\" rx=\"3\"/><rect class=\"rate\" x=\"0\" y=\"0\" width=\"{1:.1f}\" "
      "height=\"14\" rx=\"3\"/></svg>",
      kWidth, width);
}

// Decides between a video and an img element in Picture; a new video format has to be added here
// or its file is put into an img.
bool IsVideo(AdTypes type) {
  return type == AdTypes::VIDEO || type == AdTypes::REWARDED || type == AdTypes::INTERSTITIALVIDEO ||
         type == AdTypes::NATIVEVIDEO;
}

// The creative's picture, when the catalogue has a file of that link.
std::string Picture(const std::string& link, const std::map<std::string, AdTypes>& files) {
  // The link comes from the events, and only one the catalogue knows is turned into an address;
  // any other name gets the dash.
  const auto it = files.find(link);
  if (it == files.end()) return "<span class=\"none\">—</span>";
  // Percent-encoding makes the link a valid path, escaping then makes it fit the attribute. The
  // alt text below is for reading and so is escaped only.
  const std::string src = HtmlEscape(DashboardPaths::kCreatives + UrlPath(link));
  if (IsVideo(it->second)) return fmt::format("<video src=\"{}\" preload=\"metadata\" muted></video>", src);
  return fmt::format("<img src=\"{}\" alt=\"{}\">", src, HtmlEscape(link));
}

// An empty answer stands for a number the catalogue does not have; Page tests for it to show "(not
// in the catalogue)" or to answer 404.
std::string ProjectName(const Catalogue& catalogue, std::int32_t number) {
  for (const Project& p : catalogue.projects)
    if (p.project == number) return p.name;
  return {};
}

}  // namespace

// Both kinds of quote are replaced, so the result fits element text and quoted attributes alike.
// Each character is looked at once, so an ampersand written here is not escaped again; text that
// is already escaped would be, so call it once for each value.
std::string HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Takes the value of an Authorization header of the Basic scheme and checks its password part
// against the digest of the admin token. Any user name will do.
bool AdminAuthorized(std::string_view authorization, const Sha256& tokenDigest) {
  constexpr std::string_view kScheme = "basic ";
  // The upper limit keeps the decoding below short whatever is sent.
  if (authorization.size() <= kScheme.size() || authorization.size() > 4096) return false;
  // Scheme names are case-insensitive in HTTP, so "Basic" and "BASIC" both pass; kScheme must stay
  // in lower case for the comparison to work.
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(authorization[i])) != kScheme[i]) return false;
  std::string_view encoded = authorization.substr(kScheme.size());
  while (!encoded.empty() && encoded.front() == ' ') encoded.remove_prefix(1);
  while (!encoded.empty() && encoded.back() == ' ') encoded.remove_suffix(1);
  // Base64 ("user:token"), padded or not.
  std::string decoded;
  // `bits` collects six bits a character and `count` says how many of its low bits are not yet
  // written out. Older bits are left to fall off the top, which is well defined for an unsigned
  // type.
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : encoded) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else if (c == '=')
      break;
    else
      return false;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    // With "YTpi", Y and T give 12 bits: the upper 8 are "a" and 4 stay. Adding p makes 10, which
    // gives ":" and leaves 2, and i completes "b". The mask removes bits already written.
    if ((count += 6) >= 8) {
      count -= 8;
      decoded += static_cast<char>((bits >> count) & 0xff);
    }
  }
  // Split at the first colon: a user name cannot hold one, while a token may.
  const std::size_t colon = decoded.find(':');
  if (colon == std::string::npos) return false;
  return SignatureMatches(std::string_view(decoded).substr(colon + 1), tokenDigest);
}

Reply AdminUnauthorized() {
  Reply reply = Html(401, Document("Admin token needed", "",
                                   "<h1>The dashboard asks for the admin token</h1>\n<p>Sign in with any user name "
                                   "and the server's admin token as the password.</p>\n"));
  // This header is what makes a browser ask for the name and password; a 401 without it would only
  // show the page.
  reply.headers.emplace_back("WWW-Authenticate", "Basic realm=\"kitserver dashboard\", charset=\"UTF-8\"");
  return reply;
}

// Answers one GET of the dashboard. The order matters: the stylesheet needs neither period nor
// database, and a bad path or period is refused before the catalogue and the events are read. It
// takes no credentials, so the token has to be checked before the call.
Reply Dashboard::Page(std::string_view path, std::string_view query, Clock::time_point now) {
  if (path == DashboardPaths::kStyle) {
    // Made as a page first to get the common headers; only the content type is then replaced.
    Reply style = Html(200, kStyle);
    style.contentType = "text/css; charset=utf-8";
    return style;
  }
  std::int32_t number = 0;
  const bool overview = path == DashboardPaths::kOverview;
  if (!overview) {
    const std::string_view prefix = DashboardPaths::kProject;
    if (!path.starts_with(prefix)) return Html(404, Document("Not found", "", "<h1>Not found</h1>\n"));
    const std::string_view digits = path.substr(prefix.size());
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The rest of the path must be the number and nothing else: "12x" and a number too large for
    // 32 bits are answered with 404. from_chars would accept a minus, hence the sign test, and the
    // empty test has to come first because front() needs a character.
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || digits.front() == '+' ||
        digits.front() == '-')
      return Html(404, Document("Not found", "", "<h1>Not found</h1>\n"));
  }
  const std::string_view sinceText = QueryValue(query, "since").value_or("7d");  // as `kitserver report`
  const auto since = ParseSince(sinceText);
  // The limit also bounds the page itself, since the chart draws a pair of bars for every day of
  // the period.
  if (!since || *since > kLongestPeriod)
    return Html(
        400, Document("Bad period", "", "<h1>The period is like 7d (days) or 36h (hours), at most 3650 days</h1>\n"));
  const Period period = PeriodOf(sinceText, *since, now);
  const Catalogue catalogue = storage.ReadCatalogue();
  const Report report = events.Figures({overview ? std::nullopt : std::optional(number), period.startMs});
  const std::string nav = Nav(path, period);

  if (overview) {
    std::map<std::int32_t, Totals> byProject;
    // Naming the key creates an entry of zeros, so a project without events still gets its row.
    // Projects known only from events join through the two loops below, and the map keeps the rows
    // in order of number.
    for (const Project& p : catalogue.projects) byProject[p.project];
    for (const auto& d : report.days) byProject[d.project].Add(d);
    for (const auto& p : report.crossPromo) byProject[p.project].Add(p);
    std::string rows;
    for (const auto& [project, t] : byProject) {
      const std::string name = ProjectName(catalogue, project);
      // The link carries the period along, so opening a project shows the same days as the
      // overview.
      rows += fmt::format(
          "<tr data-project=\"{0}\"><td class=\"n project\">{0}</td><td class=\"name\"><a "
          "href=\"{1}{0}?since={2}\">{3}</a>"
          "</td>{4}{5}{6}{7}{8}{9}<td class=\"n ctr\">{10}</td></tr>\n",
          project, DashboardPaths::kProject, HtmlEscape(period.text),
          name.empty() ? "<span class=\"none\">(not in the catalogue)</span>" : HtmlEscape(name),
          Cell("sessions", t.sessions), Cell("levels-started", t.started), Cell("levels-won", t.won),
          Cell("levels-failed", t.failed), Cell("impressions", t.impressions), Cell("clicks", t.clicks),
          Percent(t.clicks, t.impressions));
    }
    if (byProject.empty()) rows = "<tr><td colspan=\"10\" class=\"none\">The catalogue is empty.</td></tr>\n";
    return Html(200, Document("Projects", nav,
                              "<h1>Projects</h1>\n" + PeriodLine(period) +
                                  "<table id=\"projects\"><thead><tr><th class=\"n\">Project</th><th>Name</th>"
                                  "<th class=\"n\">Sessions</th><th class=\"n\">Levels started</th><th class=\"n\">"
                                  "Won</th><th class=\"n\">Failed</th><th class=\"n\">Impressions</th><th "
                                  "class=\"n\">Clicks</th><th class=\"n\">CTR</th></tr></thead>\n<tbody>\n" +
                                  rows + "</tbody></table>\n"));
  }

  const std::string name = ProjectName(catalogue, number);
  // A project missing from the catalogue is still shown while it has figures in the period; only
  // one unknown to both is a 404.
  if (name.empty() && report.days.empty() && report.crossPromo.empty())
    return Html(404, Document("Not found", nav, fmt::format("<h1>There is no project {}</h1>\n", number)));
  // Files of all projects, not just this one's: a cross-promotion ad shows the creative of another
  // game.
  std::map<std::string, AdTypes> files;
  for (const Project& p : catalogue.projects)
    for (const Creative& c : p.creatives) files.emplace(c.fileLink, c.adType);

  Totals total;
  // Each row is added to the page's total and to its day at once, so the tiles and the daily
  // figures come from the same rows.
  std::map<std::string, Totals> byDay;
  for (const auto& d : report.days) {
    total.Add(d);
    byDay[d.day].Add(d);
  }
  using CreativeKey = std::tuple<std::string, std::string, std::string>;  // game, format, creative
  // The same creative shown in two formats, or for two games, gets a row for each.
  std::map<CreativeKey, Totals> byCreative;
  for (const auto& p : report.crossPromo) {
    total.Add(p);
    byDay[p.day].Add(p);
    byCreative[{p.promotedGame, p.format, p.creative}].Add(p);
  }

  std::string main =
      fmt::format("<h1>{} · {}</h1>\n", number, name.empty() ? "(not in the catalogue)" : HtmlEscape(name)) +
      PeriodLine(period);
  main += "<dl class=\"tiles\" id=\"totals\">";
  using Tile = std::tuple<const char*, const char*, std::string>;
  // The names and numbers in these tiles are made here, so they go into the markup without
  // escaping.
  for (const auto& [label, cls, value] : {Tile{"Sessions", "sessions", std::to_string(total.sessions)},
                                          Tile{"Levels started", "levels-started", std::to_string(total.started)},
                                          Tile{"Won", "levels-won", std::to_string(total.won)},
                                          Tile{"Failed", "levels-failed", std::to_string(total.failed)},
                                          Tile{"Impressions", "impressions", std::to_string(total.impressions)},
                                          Tile{"Clicks", "clicks", std::to_string(total.clicks)},
                                          Tile{"Click-through rate", "ctr", Percent(total.clicks, total.impressions)}})
    main += fmt::format("<div><dt>{}</dt><dd class=\"{}\">{}</dd></div>", label, cls, value);
  main += "</dl>\n<h2>Impressions and clicks per day</h2>\n" + DailyChart(period, byDay);

  main += "<h2>Click-through rate per creative</h2>\n";
  // Found in a pass of its own, because each row's bar is scaled by the highest rate and the rows
  // are written in order of impressions, not of rate.
  double highest = 0;
  for (const auto& [key, t] : byCreative)
    if (t.impressions > 0)
      highest = std::max(highest, static_cast<double>(t.clicks) / static_cast<double>(t.impressions));
  std::vector<std::pair<CreativeKey, Totals>> creatives(byCreative.begin(), byCreative.end());
  // Most shown first. The copy starts in the map's key order and the stable sort keeps that order
  // among equals, so rows with the same count do not change places from one load to the next.
  std::stable_sort(creatives.begin(), creatives.end(),
                   [](const auto& a, const auto& b) { return a.second.impressions > b.second.impressions; });
  std::string rows;
  for (const auto& [key, t] : creatives) {
    const auto& [game, format, creative] = key;
    // Picture gets the raw name, since it looks the file up by it and escapes for itself; the
    // cells beside it are escaped here.
    rows += fmt::format(
        "<tr><td class=\"picture\">{}</td><td class=\"creative\">{}</td><td class=\"game\">{}</td><td "
        "class=\"format\">{}</td>{}{}<td class=\"n ctr\">{}</td><td class=\"bar\">{}</td></tr>\n",
        Picture(creative, files), creative.empty() ? "<span class=\"none\">(not named)</span>" : HtmlEscape(creative),
        HtmlEscape(game), HtmlEscape(format), Cell("impressions", t.impressions), Cell("clicks", t.clicks),
        Percent(t.clicks, t.impressions), RateBar(t.clicks, t.impressions, highest));
  }
  if (creatives.empty())
    rows = "<tr><td colspan=\"8\" class=\"none\">No cross-promotion ad was shown in this period.</td></tr>\n";
  main +=
      "<table id=\"creatives\"><thead><tr><th>Picture</th><th>Creative</th><th>Promoted game</th><th>Format</th>"
      "<th class=\"n\">Impressions</th><th class=\"n\">Clicks</th><th class=\"n\">CTR</th><th></th></tr></thead>\n"
      "<tbody>\n" +
      rows + "</tbody></table>\n";

  main += "<h2>Per day</h2>\n";
  // The string still holds the creatives' rows and is used again for the days.
  rows.clear();
  // Newest day first. Unlike the chart, the table leaves out days without any figures.
  for (auto day = period.days.rbegin(); day != period.days.rend(); ++day) {
    const auto it = byDay.find(*day);
    if (it == byDay.end()) continue;
    const Totals& t = it->second;
    rows += fmt::format(
        "<tr data-day=\"{0}\"><td class=\"day\">{0}</td>{1}{2}{3}{4}{5}{6}{7}<td class=\"n ctr\">{8}"
        "</td></tr>\n",
        HtmlEscape(*day), Cell("sessions", t.sessions), Cell("levels-started", t.started), Cell("levels-won", t.won),
        Cell("levels-failed", t.failed), Cell("dropped", t.dropped), Cell("impressions", t.impressions),
        Cell("clicks", t.clicks), Percent(t.clicks, t.impressions));
  }
  if (rows.empty()) rows = "<tr><td colspan=\"9\" class=\"none\">No events in this period.</td></tr>\n";
  main +=
      "<table id=\"days\"><thead><tr><th>Day</th><th class=\"n\">Sessions</th><th class=\"n\">Levels started</th>"
      "<th class=\"n\">Won</th><th class=\"n\">Failed</th><th class=\"n\">Dropped on devices</th><th class=\"n\">"
      "Impressions</th><th class=\"n\">Clicks</th><th class=\"n\">CTR</th></tr></thead>\n<tbody>\n" +
      rows + "</tbody></table>\n";
  // The name goes into the title as it is because Document escapes it; escaping it here too would
  // show "&amp;" in the browser's tab.
  return Html(200, Document(fmt::format("{} {}", number, name), nav, main));
}

}  // namespace kitserver
