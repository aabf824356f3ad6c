#!/usr/bin/env python3
"""Host benchmark of the GIMP plug-in: a 4000 x 3000 RGB layer, one
gimp-console-2.10 run per measure, the plug-in applying a command against
GIMP's own operation doing the same on the same layer (mirror against
gimp-item-transform-flip-simple, negation against gimp-drawable-invert,
a Gaussian blur against plug-in-gauss).

Every run loads the picture, then times the one operation inside GIMP
(Script-Fu's gettimeofday around the procedure call). The plug-in's
overhead is measured apart: its start with no input layer (process start,
reading of the filter definitions, two interpreters built) and the transfer
of the layer in and out (a pass-through command minus the run without
input). The floor of that transfer is GIMP's own tile protocol, timed
apart by the plug-in nuxa-tile-protocol (bench/tile_protocol_plugin.cpp,
built with the benchmarks): the same libgimp calls, tile by tile, with
memcpy instead of any conversion. Both plug-ins also write the wall times
of their steps (environment variables NUXA_GIMP_TIMES and
NUXA_TILE_PROTOCOL_TIMES), printed as the breakdown of the transfer.

Usage: bench/plugin_host.py BUILD_FOLDER [--repeat N]
(the folder of a build holding plugin/nuxa-gtk and plugin/nuxa-sample-image)
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile

FOLDERS = ["brushes", "dynamics", "fonts", "gradients", "palettes", "patterns", "tool-presets", "templates",
           "mypaint-brushes", "plug-ins", "scripts"]

# Nuxa command lines of the compared operations.
MIRROR = "mirror x"
NEGATION = "mul -1 add 255"
# A Gaussian blur of standard deviation 2; GIMP's plug-in-gauss takes a radius
# at which the kernel falls to 1/255: sigma * sqrt(2 ln 255) = 6.66.
BLUR = "blur 2"
# The runs of the tile protocol plug-in, by mode.
FLOOR_MODES = ["floor start (nothing moved)", "floor read", "floor read, write", "floor read, write, merge"]
GAUSS_RADIUS = 6.66


def host_profile(work, plugin, others):
    """A throwaway GIMP profile in the folder work with the plug-in nuxa-gtk
    and the other plug-ins {name: path} installed; returns the environment
    of the runs."""
    profile = os.path.join(work, "gimp")
    for folder in FOLDERS:
        os.makedirs(os.path.join(profile, folder))
    for name, path in dict(others, **{"nuxa-gtk": plugin}).items():
        os.makedirs(os.path.join(profile, "plug-ins", name))
        shutil.copy(path, os.path.join(profile, "plug-ins", name, name))
    os.makedirs(os.path.join(work, "home"))
    os.makedirs(os.path.join(work, "nuxa"))
    return dict(os.environ, GIMP2_DIRECTORY=profile, HOME=os.path.join(work, "home"),
                NUXA_PATH=os.path.join(work, "nuxa"))


def time_in_gimp(env, picture, operation, result, extra_env=None):
    """One gimp-console-2.10 run: loads the picture (img, layer), times the
    Script-Fu operation with gettimeofday; returns (seconds, failed)."""
    expression = ('(let* ((img (car (file-png-load RUN-NONINTERACTIVE "%s" "%s")))'
                  ' (layer (car (gimp-image-get-active-layer img)))'
                  ' (t0 (gettimeofday)) (done %s) (t1 (gettimeofday)) (port (open-output-file "%s")))'
                  ' (write (- (+ (car t1) (/ (cadr t1) 1000000.0)) (+ (car t0) (/ (cadr t0) 1000000.0)))'
                  ' port) (close-output-port port))' % (picture, picture, operation, result))
    if os.path.exists(result):
        os.remove(result)
    done = subprocess.run(["timeout", "600", "gimp-console-2.10", "-i", "-d", "-f", "-b", expression,
                           "-b", "(gimp-quit 0)"], env=dict(env, **(extra_env or {})), stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    failed = done.returncode != 0 or b"[nuxa_gimp]./error/" in done.stdout or not os.path.exists(result)
    return (0.0 if failed else float(open(result).read())), failed


def nuxa(input_mode, command):
    """The Script-Fu call of the plug-in on the loaded layer."""
    return '(plug-in-nuxa-gtk RUN-NONINTERACTIVE img layer %d 0 "%s")' % (input_mode, command)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    plugin = os.path.join(args.build, "plugin", "nuxa-gtk")
    sample_tool = os.path.join(args.build, "plugin", "nuxa-sample-image")
    floor_plugin = os.path.join(args.build, "bench", "nuxa-tile-protocol")
    for path in (plugin, sample_tool):
        if not os.path.exists(path):
            sys.exit("missing %s: build the targets nuxa-gtk and nuxa-sample-image first" % path)
    if not os.path.exists(floor_plugin):
        floor_plugin = None
        print("(no %s: the tile protocol floor is not measured)" % os.path.join(args.build, "bench", "nuxa-tile-protocol"))

    with tempfile.TemporaryDirectory(prefix="nuxa_bench_") as work:
        env = host_profile(work, plugin, {"nuxa-tile-protocol": floor_plugin} if floor_plugin else {})
        picture = os.path.join(work, "picture.png")
        subprocess.run([sample_tool, picture, "4000", "3000"], check=True)
        result = os.path.join(work, "time.txt")

        def run(operation, extra_env=None):
            return time_in_gimp(env, picture, operation, result, extra_env)

        measures = [
            ("nuxa start (no input layer)", nuxa(0, "")),
            ("nuxa pass-through", nuxa(1, "")),
            ("nuxa mirror", nuxa(1, MIRROR)),
            ("gimp flip", "(gimp-item-transform-flip-simple layer ORIENTATION-HORIZONTAL TRUE 0)"),
            ("nuxa negation", nuxa(1, NEGATION)),
            ("gimp invert", "(gimp-drawable-invert layer FALSE)"),
            ("nuxa blur", nuxa(1, BLUR)),
            ("gimp gauss", "(plug-in-gauss RUN-NONINTERACTIVE img layer %g %g 1)" % (GAUSS_RADIUS, GAUSS_RADIUS)),
        ]
        if floor_plugin:
            measures += [(name, "(plug-in-nuxa-tile-protocol RUN-NONINTERACTIVE img layer %d)" % mode)
                         for mode, name in enumerate(FLOOR_MODES)]
        run("#t")  # the first start in a profile registers the plug-ins
        times, unavailable = {}, set()
        for name, operation in measures:
            samples = []
            for _ in range(args.repeat):
                elapsed, failed = run(operation)
                if failed:
                    unavailable.add(name)
                    break
                samples.append(elapsed)
            if samples:
                times[name] = min(samples)

        # The steps inside the processes: the fastest of each step over the
        # repeated runs.
        def steps(operation, variable):
            best = {}
            for _ in range(args.repeat):
                path = os.path.join(work, "steps.txt")
                if os.path.exists(path):
                    os.remove(path)
                _, failed = run(operation, {variable: path})
                if failed or not os.path.exists(path):
                    return None
                for line in open(path):
                    name, value = line.rsplit(" ", 1)
                    best[name] = min(best.get(name, float("inf")), float(value))
            return best
        our_steps = steps(nuxa(1, ""), "NUXA_GIMP_TIMES")
        floor_steps = steps(measures[-1][1], "NUXA_TILE_PROTOCOL_TIMES") if floor_plugin else None

    base = 0.0
    print("4000 x 3000 RGB layer, wall time of each operation inside gimp-console-2.10 (best of %d):"
          % args.repeat)
    for name, _ in measures:
        if name in unavailable:
            print("  %-30s not available (the command fails)" % name)
        elif name in times:
            print("  %-30s %8.3f s" % (name, times[name] - base))
    start = times["nuxa start (no input layer)"] - base
    transfer = times["nuxa pass-through"] - times["nuxa start (no input layer)"]
    print("plug-in overhead: start and interpreters %.3f s, layer transfer in and out %.3f s" % (start, transfer))
    blur = times.get("nuxa blur")
    if blur:
        print("  layer transfer / nuxa blur: %.2f" % (transfer / blur))
    if all(name in times for name in FLOOR_MODES):
        start_floor = times[FLOOR_MODES[0]]
        read, write, merge = (times[FLOOR_MODES[k]] - times[FLOOR_MODES[k - 1]] for k in (1, 2, 3))
        whole = times[FLOOR_MODES[3]] - start_floor
        print("tile protocol floor (memcpy only): read %.3f s, write and flush %.3f s, merge and update %.3f s;"
              " in and out %.3f s%s" % (read, write, merge, whole,
                                       " = %.2f of the nuxa blur" % (whole / blur) if blur else ""))
    if floor_steps:
        print("  steps inside the floor plug-in: " + ", ".join("%s %.3f s" % step for step in floor_steps.items()))
    if our_steps:
        print("  steps of the nuxa pass-through inside the plug-in (conversions are part of the tiles):")
        for name, value in our_steps.items():
            print("    %-34s %8.3f s" % (name, value))
    for ours, theirs in (("nuxa mirror", "gimp flip"), ("nuxa negation", "gimp invert"), ("nuxa blur", "gimp gauss")):
        peer = times[theirs] - base
        if ours in times:
            print("  %-16s / %-12s ratio %6.2f" % (ours, theirs, (times[ours] - base) / peer))
        else:
            print("  %-16s / %-12s not measured; pass-through / %s: %.2f"
                  % (ours, theirs, theirs, (times["nuxa pass-through"] - base) / peer))
    return 0


if __name__ == "__main__":
    sys.exit(main())
