/*
 * Turns a collected Report into text. FormatReport() builds JSON straight from the report's
 * numbers; for CSV and the readable table it first makes rows of strings from both lists, header
 * row first, and passes them through Csv() or Table(). ParseSince() and PeriodStartMs() turn a
 * text such as "7d" into the first millisecond of the period, and Rate() is the one place where
 * the click ratio is computed. Nothing is kept between calls.
 */
#include "kitserver/Report.h"

#include <fmt/format.h>

#include <charconv>
#include <nlohmann/json.hpp>
#include <vector>

namespace kitserver {

namespace {

// Without impressions the ratio is 0, which avoids a division by zero.
double Rate(std::int64_t clicks, std::int64_t impressions) {
  return impressions > 0 ? static_cast<double>(clicks) / static_cast<double>(impressions) : 0.0;
}

// A CSV field, quoted when it holds a separator, a quote or a line break.
std::string Csv(const std::string& text) {
  // Inside a quoted field each quote is doubled: say "hi" becomes "say ""hi""".
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

// Columns padded to their widest cell.
std::string Table(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> widths;
  for (const auto& row : rows)
    for (std::size_t i = 0; i < row.size(); ++i) {
      // The index grows by one at a time, so a single push_back always reaches it, even in a row
      // longer than those before.
      if (widths.size() <= i) widths.push_back(0);
      widths[i] = std::max(widths[i], row[i].size());
    }
  std::string out;
  for (const auto& row : rows) {
    std::string line;
    // Two spaces separate the columns: under the header "project", 7 wide, the cell "12" is filled
    // up to 9. The last cell gets width 0, so no padding follows it.
    for (std::size_t i = 0; i < row.size(); ++i)
      line += fmt::format("{:<{}}", row[i], i + 1 < row.size() ? widths[i] + 2 : 0);
    out += line + "\n";
  }
  return out;
}

}  // namespace

std::optional<std::chrono::hours> ParseSince(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  const char unit = text.back();
  long n = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size() - 1, n);
  // The number must end right before the unit, which rejects "1.5d" and "7 d". from_chars does
  // read a minus sign, hence the test for n <= 0. The upper limit keeps 24 * n at 2,400,000 hours
  // or less.
  if (ec != std::errc() || end != text.data() + text.size() - 1 || n <= 0 || n > 100000) return std::nullopt;
  if (unit == 'd') return std::chrono::hours(24 * n);
  if (unit == 'h') return std::chrono::hours(n);
  return std::nullopt;
}

std::int64_t PeriodStartMs(std::chrono::hours since, std::chrono::system_clock::time_point now) {
  // On a Wednesday at 15:00 UTC, 36 hours back is Tuesday 03:00, so the period starts on Tuesday
  // at 00:00.
  const auto from = std::chrono::floor<std::chrono::days>(now - since);
  return std::chrono::duration_cast<std::chrono::milliseconds>(from.time_since_epoch()).count();
}

std::string Percent(std::int64_t clicks, std::int64_t impressions) {
  return fmt::format("{:.1f}%", 100.0 * Rate(clicks, impressions));
}

std::string FormatReport(const Report& report, ReportFormat format) {
  const std::vector<std::string> dayHeader = {
      "project",    "day",           "sessions",          "levels_started",
      "levels_won", "levels_failed", "network_ads_shown", "events_dropped_on_devices"};
  const std::vector<std::string> promoHeader = {"project", "day",    "promoted_game", "format",
                                                "creative", "impressions", "clicks", "ctr"};
  if (format == ReportFormat::Json) {
    // ordered_json keeps the keys in the order they are written here; the plain json type would
    // sort them.
    nlohmann::ordered_json days = nlohmann::ordered_json::array(), promo = nlohmann::ordered_json::array();
    for (const auto& d : report.days)
      days.push_back({{"project", d.project},
                      {"day", d.day},
                      {"sessions", d.sessions},
                      {"levels_started", d.levelsStarted},
                      {"levels_won", d.levelsWon},
                      {"levels_failed", d.levelsFailed},
                      {"network_ads_shown", d.networkAdsShown},
                      {"events_dropped_on_devices", d.droppedOnDevices}});
    for (const auto& p : report.crossPromo)
      promo.push_back({{"project", p.project}, {"day", p.day}, {"promoted_game", p.promotedGame},
                       {"format", p.format}, {"creative", p.creative}, {"impressions", p.impressions},
                       {"clicks", p.clicks}, {"ctr", Rate(p.clicks, p.impressions)}});
    return nlohmann::ordered_json{{"days", days}, {"cross_promotion", promo}}.dump(2) + "\n";
  }
  // The header is row 0, so Table() counts it in the widths, and a size of 1 further down means no
  // data.
  std::vector<std::vector<std::string>> dayRows = {dayHeader}, promoRows = {promoHeader};
  for (const auto& d : report.days)
    dayRows.push_back({std::to_string(d.project), d.day, std::to_string(d.sessions), std::to_string(d.levelsStarted),
                       std::to_string(d.levelsWon), std::to_string(d.levelsFailed), std::to_string(d.networkAdsShown),
                       std::to_string(d.droppedOnDevices)});
  // One click on 40 impressions reads 0.0250 in CSV and 2.5% in the table; JSON carries the
  // unrounded ratio.
  for (const auto& p : report.crossPromo)
    promoRows.push_back({std::to_string(p.project), p.day, p.promotedGame, p.format, p.creative,
                         std::to_string(p.impressions), std::to_string(p.clicks),
                         format == ReportFormat::Csv ? fmt::format("{:.4f}", Rate(p.clicks, p.impressions))
                                                     : Percent(p.clicks, p.impressions)});
  if (format == ReportFormat::Csv) {
    // Two tables in one stream: each begins with its own header line, after a blank line.
    std::string out;
    for (const auto* rows : {&dayRows, &promoRows}) {
      if (!out.empty()) out += "\n";
      for (const auto& row : *rows) {
        std::string line;
        // The comma depends on the line having text already, which holds because the first cell,
        // the project number or its header, is never empty.
        for (const auto& cell : row) line += (line.empty() ? "" : ",") + Csv(cell);
        out += line + "\n";
      }
    }
    return out;
  }
  // CSV has returned by now, with its two header lines even when there is no data.
  if (promoRows.size() == 1 && dayRows.size() == 1) return "No analytics events in this period.\n";
  return "Sessions, levels and network ads per day\n" + Table(dayRows) +
         "\nCross-promotion per day, game, format and creative\n" + Table(promoRows);
}

}  // namespace kitserver
