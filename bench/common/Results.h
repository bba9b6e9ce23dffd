#pragma once
// One row of the benchmark table: a measured figure against its target,
// appended as a JSON line to the file named by $SR_BENCH_RESULTS (and
// printed). scripts/run-benchmarks prints the table from that file.
#include <string>
#include <vector>

namespace benchresults {

enum class Bound { AtMost, AtLeast };

// Returns whether the value meets its target.
bool Record(const std::string& figure, double value, const std::string& unit, Bound bound, double target);

// The q-quantile (0..1) of the samples (sorted in place).
double Quantile(std::vector<double>& samples, double q);

}  // namespace benchresults
