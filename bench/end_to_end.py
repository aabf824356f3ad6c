#!/usr/bin/env python3
"""The end-to-end task (read a 5000x5000 RGB PPM, crop 100 pixels off every
edge, shrink by 10% with linear interpolation, sharpen with a 3x3 kernel,
write a PPM) with this project's command line (tools/nuxa_run) and with the
vips command line, GraphicsMagick and ImageMagick, each on one thread. Prints
the best wall time of three runs and the peak memory of each (from
/usr/bin/time -v), the ratio of times to vips and the peak memory as a
multiple of one float copy of the image.

Usage: end_to_end.py build-folder"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SIZE = 5000
FLOAT_COPY = SIZE * SIZE * 3 * 4


def timed(command, env=None):
    run = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                         env=env, check=False)
    text = run.stderr.decode("utf-8", "replace")
    if run.returncode:
        return None
    elapsed = re.search(r"Elapsed \(wall clock\) time \(h:mm:ss or m:ss\): (?:(\d+):)?(\d+):([\d.]+)", text)
    peak = re.search(r"Maximum resident set size \(kbytes\): (\d+)", text)
    seconds = float(elapsed.group(3)) + 60 * float(elapsed.group(2)) + 3600 * float(elapsed.group(1) or 0)
    return seconds, int(peak.group(1)) * 1024


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build-bench"
    here = os.path.dirname(os.path.abspath(__file__))
    nuxa_run = os.path.join(build, "tools", "nuxa_run")
    work = tempfile.mkdtemp(prefix="kelm_end_to_end_")
    try:
        picture = os.path.join(work, "picture.ppm")
        subprocess.run([nuxa_run, "-n", "-q", "%d,%d,1,3,'(x*7+y*13+c*50+(x*y)%%17)%%256' o %s" % (SIZE, SIZE, picture)],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        peers = [("nuxa", ["sh", os.path.join(here, "end_to_end", "nuxa.sh"), nuxa_run, picture]),
                 ("vips", ["sh", os.path.join(here, "end_to_end", "vips.sh"), picture]),
                 ("gm", ["sh", os.path.join(here, "end_to_end", "gm.sh"), picture]),
                 ("magick", ["sh", os.path.join(here, "end_to_end", "magick.sh"), picture])]
        programs = {"vips": "vips", "gm": "gm", "magick": "convert"}
        results = {}
        for name, command in peers:
            if name in programs and not shutil.which(programs[name]):
                print("%-8s not installed" % name)
                continue
            out = os.path.join(work, "out_%s.ppm" % name)
            args = command + ([out, work] if name == "vips" else [out])
            best = None
            for _ in range(3):
                r = timed(args)
                if r is None:
                    break
                best = r if best is None else (min(best[0], r[0]), max(best[1], r[1]))
            if best is None:
                print("%-8s failed" % name)
                continue
            results[name] = best
        vips = results.get("vips")
        for name, (seconds, peak) in results.items():
            ratio = " ratio to vips %.2f" % (seconds / vips[0]) if vips else ""
            print("end_to_end %-8s %8.3f s  peak %8.1f MB (%.2f float copies)%s"
                  % (name, seconds, peak / 1e6, peak / FLOAT_COPY, ratio))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
