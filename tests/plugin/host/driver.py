#!/usr/bin/env python3
"""Runs one host test case of the GIMP plug-in in the real GIMP 2.10.

A case is a Script-Fu file (cases/NAME.scm) that builds images, calls the
procedure plug-in-nuxa-gtk and checks the results through the PDB, with the
helpers of lib.scm. A file cases/NAME.nuxa next to it becomes the user's
command file (.nuxa of NUXA_PATH), which is also a source of filter
definitions. Every run uses a throwaway GIMP profile (GIMP2_DIRECTORY and
HOME in a temporary folder) and runs under timeout.

With --address-space-limit, the plug-in runs with its address space
limited to that many bytes (the limit is set by a small launcher installed
in its place), GIMP itself without a limit.

The case writes its results to a file, one line each (line breaks and
backslashes of the texts written as \\n and \\\\): "PASS name", "FAIL name
details", "LOG text" (a text the plug-in must have written on its standard
output), "NOLOG text" (one it must not have written), "MESSAGE text" (a
text the plug-in must have shown as a message: the text of its error
dialog, which GIMP writes on its standard error in batch runs), "NOTE text"
(shown), "SKIP reason" (the case's purpose cannot be tested yet: the test
is reported as skipped, exit status 77, when nothing failed) and "END" when
it ran to its end.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

DATA_FOLDERS = ["brushes", "dynamics", "fonts", "gradients", "palettes", "patterns", "tool-presets",
                "templates", "mypaint-brushes", "plug-ins", "scripts"]

LAUNCHER = """#!%s
import os, resource, sys
resource.setrlimit(resource.RLIMIT_AS, (%d, resource.getrlimit(resource.RLIMIT_AS)[1]))
os.execv(%r, [%r] + sys.argv[1:])
"""


def multi_line(text):
    """A text of a result line, its line breaks and backslashes read back."""
    return re.sub(r"\\(.)", lambda m: "\n" if m.group(1) == "n" else m.group(1), text)


def scheme_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True, help="the plug-in executable to install")
    parser.add_argument("--case", required=True, help="the Script-Fu case file")
    parser.add_argument("--gimp", default="gimp-console-2.10")
    parser.add_argument("--timeout", type=int, default=180)
    parser.add_argument("--address-space-limit", type=int, default=0,
                        help="bytes the plug-in's address space may hold (0: no limit)")
    args = parser.parse_args()

    here = os.path.dirname(os.path.abspath(__file__))
    case = os.path.abspath(args.case)
    with tempfile.TemporaryDirectory(prefix="nuxa_host_test_") as root:
        profile = os.path.join(root, "gimp")
        home = os.path.join(root, "home")
        nuxa_path = os.path.join(root, "nuxa")
        for folder in DATA_FOLDERS:
            os.makedirs(os.path.join(profile, folder))
        os.makedirs(home)
        os.makedirs(nuxa_path)
        plugin_folder = os.path.join(profile, "plug-ins", "nuxa-gtk")
        os.makedirs(plugin_folder)
        installed = os.path.join(plugin_folder, "nuxa-gtk")
        if args.address_space_limit > 0:
            # The plug-in itself outside GIMP's folders; in its place a
            # launcher that sets the limit and runs it with the arguments
            # (and the pipes) GIMP gives.
            real = os.path.join(root, "nuxa-gtk")
            shutil.copy(args.plugin, real)
            with open(installed, "w") as launcher:
                launcher.write(LAUNCHER % (sys.executable, args.address_space_limit, real, real))
            os.chmod(installed, 0o755)
        else:
            shutil.copy(args.plugin, installed)
        user_file = os.path.splitext(case)[0] + ".nuxa"
        if os.path.exists(user_file):
            shutil.copy(user_file, os.path.join(nuxa_path, ".nuxa"))

        results = os.path.join(root, "results.txt")
        env = dict(os.environ)
        env.update({"GIMP2_DIRECTORY": profile, "HOME": home, "NUXA_PATH": nuxa_path,
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"), "LANG": "C.UTF-8"})
        env.pop("DISPLAY", None)
        # One batch expression: the interpreter of each -b starts afresh.
        expression = ("(begin (define test-results %s) (define test-resources %s) (load %s)"
                      " (catch (test-out \"FAIL the case stopped on an error\") (load %s)) (test-finish))"
                      % (scheme_string(results), scheme_string(os.path.join(nuxa_path, "nuxa") + "/"),
                         scheme_string(os.path.join(here, "lib.scm")), scheme_string(case)))
        command = ["timeout", str(args.timeout), args.gimp, "-i", "-d", "-f", "-b", expression,
                   "-b", "(gimp-quit 0)"]
        run = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, cwd=root)
        stdout = run.stdout.decode("utf-8", "replace")
        stderr = run.stderr.decode("utf-8", "replace")
        lines = open(results, encoding="utf-8", errors="replace").read().splitlines() \
            if os.path.exists(results) else []

    failures = []
    passes = 0
    ended = False
    skips = []
    for line in lines:
        if line.startswith("PASS "):
            passes += 1
        elif line.startswith("FAIL "):
            failures.append(line)
        elif line.startswith("LOG "):
            if multi_line(line[4:]) not in stdout:
                failures.append("missing log text: %r" % multi_line(line[4:]))
        elif line.startswith("NOLOG "):
            if multi_line(line[6:]) in stdout:
                failures.append("unexpected log text: %r" % multi_line(line[6:]))
        elif line.startswith("MESSAGE "):
            if multi_line(line[8:]) not in stderr:
                failures.append("missing message: %r" % multi_line(line[8:]))
        elif line.startswith("SKIP "):
            skips.append(line[5:])
        elif line.startswith("NOTE "):
            print(line[5:])
        elif line == "END":
            ended = True
    if run.returncode != 0:
        failures.append("gimp-console exited with status %d" % run.returncode)
    if not ended:
        failures.append("the case did not run to its end")
    if failures or (passes == 0 and not skips):
        print("--- stdout of gimp-console ---\n" + stdout)
        print("--- stderr of gimp-console ---\n" + stderr)
        print("--- results ---\n" + "\n".join(lines))
        print("--- failures ---\n" + "\n".join(failures or ["no check passed"]))
        return 1
    print("%d checks passed" % passes)
    if skips:
        print("skipped: " + "; ".join(skips))
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
