#!/usr/bin/env python3
"""Host benchmark of the motion and zoom blurs: the library's filters Motion
blur and Zoom and spin blur at their defaults, through the plug-in in
gimp-console-2.10, against GIMP's own plug-in-mblur (linear and zoom) on
the same 2400 x 1600 RGB photograph, each timed inside GIMP around the
procedure call (best of N runs, one GIMP start per run).

GIMP's matching settings: the linear blur of the same length in pixels (the
filter's length is a share of the shorter side) and angle; the zoom blur
about the same centre, whose factor (length / 256) spans the same share of
the distance to the centre as the filter's amount (12 %: length 31).

Usage: bench/plugin_blurs.py BUILD_FOLDER [PHOTOGRAPH.png] [--repeat N]
(the folder of a build with the benchmarks: plugin/nuxa-gtk and
bench/library_filters; without a photograph the picture is made)
"""
import argparse
import os
import subprocess
import sys
import tempfile

from plugin_host import host_profile, nuxa, time_in_gimp

ZOOM_LENGTH = 31


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("photograph", nargs="?")
    parser.add_argument("--repeat", type=int, default=3)
    args = parser.parse_args()
    plugin = os.path.join(args.build, "plugin", "nuxa-gtk")
    filters = os.path.join(args.build, "bench", "library_filters")
    for path in (plugin, filters):
        if not os.path.exists(path):
            sys.exit("missing %s: build the targets nuxa-gtk and library_filters first" % path)

    def command(name):
        return subprocess.run([filters, "-c", name], check=True, stdout=subprocess.PIPE, text=True).stdout.strip()

    motion, zoom = command("Motion blur"), command("Zoom and spin blur")
    # the filter's length is a percentage of the picture's shorter side (1600)
    share, angle = (float(v) for v in motion.split()[1].split(",")[:2])
    length = share * 1600 / 100
    with tempfile.TemporaryDirectory(prefix="nuxa_bench_") as work:
        env = host_profile(work, plugin, {})
        picture = os.path.join(work, "picture.png")
        subprocess.run([filters, "-p", picture] + ([args.photograph] if args.photograph else []), check=True)
        result = os.path.join(work, "time.txt")
        measures = [
            ("nuxa pass-through", nuxa(1, "")),
            ("nuxa " + motion, nuxa(1, motion)),
            ("gimp mblur linear", "(plug-in-mblur RUN-NONINTERACTIVE img layer 0 %g %g 0 0)" % (length, angle)),
            ("nuxa " + zoom, nuxa(1, zoom)),
            ("gimp mblur zoom", "(plug-in-mblur RUN-NONINTERACTIVE img layer 2 %d 0 1200 800)" % ZOOM_LENGTH),
        ]
        time_in_gimp(env, picture, "#t", result)  # the first start registers the plug-in
        times = {}
        for name, operation in measures:
            samples = []
            for _ in range(args.repeat):
                elapsed, failed = time_in_gimp(env, picture, operation, result)
                if failed:
                    break
                samples.append(elapsed)
            times[name] = min(samples) if samples else None
    print("2400 x 1600 RGB photograph (%s), wall time inside gimp-console-2.10 (best of %d):"
          % (args.photograph or "made", args.repeat))
    for name, _ in measures:
        print("  %-40s %s" % (name, "failed" if times[name] is None else "%8.3f s" % times[name]))
    for ours, theirs in (("nuxa " + motion, "gimp mblur linear"), ("nuxa " + zoom, "gimp mblur zoom")):
        if times[ours] and times[theirs]:
            print("  %-40s / %-18s ratio %6.2f" % (ours, theirs, times[ours] / times[theirs]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
