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

std::string FormatReport(const Report& report, ReportFormat format);

}  // namespace kitserver
