"""Rows of the benchmark table from the process-level benchmarks, written like
bench/common/Results.cpp: one JSON line per figure in $SR_BENCH_RESULTS."""
import json
import os
import statistics


def record(figure, value, unit, bound, target):
    passed = value <= target if bound == "<=" else value >= target
    line = json.dumps({"figure": figure, "value": value, "unit": unit, "bound": bound, "target": target,
                       "pass": passed})
    print(line, flush=True)
    path = os.environ.get("SR_BENCH_RESULTS")
    if path:
        with open(path, "a") as out:
            out.write(line + "\n")
    return passed


def median(values):
    return statistics.median(values)


def print_table(path):
    """Prints the table of the results file; returns whether every row passed."""
    rows = [json.loads(line) for line in open(path) if line.strip()]
    width = max([len(r["figure"]) for r in rows] + [6])
    print(f"{'figure':<{width}}  {'value':>12}  {'target':>14}  result")
    print("-" * (width + 40))
    for r in rows:
        value = f"{r['value']:.3g} {r['unit']}".strip()
        target = f"{r['bound']} {r['target']:g} {r['unit']}".strip()
        print(f"{r['figure']:<{width}}  {value:>12}  {target:>14}  {'pass' if r['pass'] else 'FAIL'}")
    return bool(rows) and all(r["pass"] for r in rows)
