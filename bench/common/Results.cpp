/*
 * Judges a measured figure against its bound and reports it as one JSON line, and picks quantiles
 * from raw samples.
 */
#include "bench/common/Results.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

bool benchresults::Record(const std::string& figure, double value, const std::string& unit, Bound bound,
                          double target) {
  // A value equal to the target passes; NaN fails either bound.
  const bool pass = bound == Bound::AtMost ? value <= target : value >= target;
  const nlohmann::json row{{"figure", figure}, {"value", value},  {"unit", unit},
                           {"bound", bound == Bound::AtMost ? "<=" : ">="}, {"target", target}, {"pass", pass}};
  const std::string line = row.dump();
  std::printf("%s\n", line.c_str());
  if (const char* file = std::getenv("SR_BENCH_RESULTS"); file && *file) {
    if (std::FILE* out = std::fopen(file, "a")) {
      std::fprintf(out, "%s\n", line.c_str());
      std::fclose(out);
    }
  }
  return pass;
}

double benchresults::Quantile(std::vector<double>& samples, double q) {
  if (samples.empty()) return 0;
  std::sort(samples.begin(), samples.end());
  // Takes the nearest rank without interpolating: at q 0.5, three samples give index 1, four give
  // index 2, the upper middle one.
  return samples[static_cast<std::size_t>(q * static_cast<double>(samples.size() - 1) + 0.5)];
}
