#!/usr/bin/env python3
"""Prints each benchmark "<case>/kelm" next to its peers "<case>/<peer>" as a
ratio of times (kelm / peer: below 1 means this project is faster), with the
counter "mae" (a mean absolute error) of each when the benchmarks give it.
Every case is printed, those without a kelm run or without peers too; each
family (the benchmark program a file of results comes from, bench_<family>)
ends with the median over its cases of the ratio to the fastest peer."""
import json
import os
import statistics
import sys
from collections import defaultdict

# family -> case -> implementation -> seconds (None: the run failed)
families = defaultdict(lambda: defaultdict(dict))
failures = {}
errors = defaultdict(dict)
for path in sys.argv[1:]:
    with open(path) as f:
        data = json.load(f)
    family = os.path.splitext(os.path.basename(path))[0]
    if family.startswith("bench_"):
        family = family[len("bench_"):]
    for b in data.get("benchmarks", []):
        if b.get("run_type") == "aggregate":
            continue
        # Options that Google Benchmark appends to a name ("/min_time:2.000")
        # are no part of the case or the implementation.
        name = "/".join(part for part in b["name"].split("/") if ":" not in part)
        case, impl = name.rsplit("/", 1) if "/" in name else (name, "kelm")
        if b.get("error_occurred"):
            families[family][case][impl] = None
            failures[(family, case, impl)] = b.get("error_message", "failed")
            continue
        unit = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b.get("time_unit", "ns")]
        families[family][case][impl] = b["real_time"] * unit
        if "mae" in b:
            errors[case][impl] = b["mae"]


def shown(family, case, impl, t):
    if t is None:
        return "%-14s failed: %s" % (impl, failures[(family, case, impl)])
    return "%-14s %10.3f ms" % (impl, t * 1e3)


for family in sorted(families):
    cases = families[family]
    print("== %s" % family)
    best = []
    for case in sorted(cases):
        impls = cases[case]
        k = impls.get("kelm")
        peers = sorted(p for p in impls if p != "kelm")
        if "kelm" not in impls:
            for p in peers:
                print("%-40s (no kelm run)        %s" % (case, shown(family, case, p, impls[p])))
            continue
        if not peers:
            print("%-40s %s  (no peer)" % (case, shown(family, case, "kelm", k)))
        for p in peers:
            line = "%-40s %s  %s" % (case, shown(family, case, "kelm", k), shown(family, case, p, impls[p]))
            if k is not None and impls[p]:
                line += "  ratio %.2f" % (k / impls[p])
            print(line)
        times = [impls[p] for p in peers if impls[p]]
        if k is not None and times:
            best.append(k / min(times))
    if best:
        print("%-40s median ratio to the fastest peer %.2f over %d cases" % (
            "== " + family, statistics.median(best), len(best)))
    print()

for case in sorted(errors):
    print("%-40s mean absolute error: %s" % (case, ", ".join(
        "%s %.3f" % (impl, errors[case][impl]) for impl in sorted(errors[case]))))
