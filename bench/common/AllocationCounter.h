#pragma once
// Heap allocations made through operator new in this process (link
// sr_bench_alloc into a benchmark to count them).
namespace benchalloc {
long long Count();
}
