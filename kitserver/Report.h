#pragma once
// `kitserver report`: the analytics figures per project and day, as a table
// to read, CSV or JSON.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "kitserver/EventStore.h"

namespace kitserver {

enum class ReportFormat { Table, Csv, Json };

// "7d", "36h": how far back the report looks; nullopt for anything else.
std::optional<std::chrono::hours> ParseSince(std::string_view text);
// The first millisecond of the period `since` reaches back: the start of the
// day (UTC) it falls in, so that a period is made of whole days.
std::int64_t PeriodStartMs(std::chrono::hours since, std::chrono::system_clock::time_point now);

// The clicks per impression as the report prints it, "2.5%".
std::string Percent(std::int64_t clicks, std::int64_t impressions);

std::string FormatReport(const Report& report, ReportFormat format);

}  // namespace kitserver
