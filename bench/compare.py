#!/usr/bin/env python3
"""Prints each benchmark "<case>/kelm" next to its peers "<case>/<peer>" as a
ratio of times (kelm / peer: below 1 means this project is faster), with the
counter "mae" (a mean absolute error) of each when the benchmarks give it."""
import json
import sys
from collections import defaultdict

cases = defaultdict(dict)
errors = defaultdict(dict)
for path in sys.argv[1:]:
    with open(path) as f:
        data = json.load(f)
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        # Options that Google Benchmark appends to a name ("/min_time:2.000")
        # are no part of the case or the implementation.
        name = "/".join(part for part in b["name"].split("/") if ":" not in part)
        if "/" not in name:
            continue
        case, impl = name.rsplit("/", 1)
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
        cases[case][impl] = b["real_time"] * unit
        if "mae" in b:
            errors[case][impl] = b["mae"]

for case in sorted(cases):
    impls = cases[case]
    if "kelm" not in impls:
        continue
    k = impls["kelm"]
    peers = [p for p in impls if p != "kelm"]
    if not peers:
        print("%-40s kelm %10.3f ms  (no peer)" % (case, k * 1e3))
    for p in sorted(peers):
        print("%-40s kelm %10.3f ms  %-14s %10.3f ms  ratio %.2f" % (case, k * 1e3, p, impls[p] * 1e3, k / impls[p]))

for case in sorted(errors):
    print("%-40s mean absolute error: %s" % (case, ", ".join(
        "%s %.3f" % (impl, errors[case][impl]) for impl in sorted(errors[case]))))
