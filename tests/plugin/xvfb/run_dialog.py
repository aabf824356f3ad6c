#!/usr/bin/env python3
"""Runs the filter dialog of the GIMP plug-in in the real GIMP 2.10 under Xvfb.

GIMP runs without its own interface (-i) on a throwaway profile and a batch
expression (the scenario's case with the helpers of ../host/lib.scm) that
calls the procedure plug-in-nuxa-gtk RUN-INTERACTIVE. While the call waits
for the dialog, this driver operates it with xdotool, in one of two
scenarios (--scenario).

"tour" (dialog.scm, a 1400 x 1000 screen): the driver checks the version in the
dialog's title, presses the update button (no update source is set: a
message says so), opens the test's folder, picks the failing filter (error
picture) and applies it (an error dialog whose title quotes the version),
picks the brightening filter, adds it to the faves (the folder stays open
and the filter selected: the tree's rows are the same pixels before and
after), picks the fave, sets its level to 50, waits for the preview, shows
the whole name of a filter too long for the tree in its tooltip, picks a
filter whose preview runs for long, moves the preview to the other side
while it computes (the dialog is built anew), presses Apply while the new
preview computes, and OK (which applies nothing more). A screenshot of the
screen is taken at each step (into --shots). The batch expression then
checks the image; this driver checks the resources files gui_faves and
gui_dialog_params.

"small-screen" (dialog_small_screen.scm, a 1400 x 900 screen whose desktop
keeps 40 pixels at the bottom for a panel, as the root window's
_NET_WORKAREA says): the dialog lies inside that area when it opens, once
the Large preview is chosen, and after each step; typing in the tree finds
the test's whole-image filter in its closed folder; that filter shows the
same preview before and after the 1:1 filter; the library's Twirl is found
in its closed folder; a last search picks the slow filter, and OK applies it
(the case checks a few pixels).

"indexed" (dialog_indexed.scm, a 1400 x 1000 screen): on an indexed image the
driver picks the brightening filter (the preview shows the refusal's
message) and presses Apply: an error dialog opens, and GIMP's output holds
the message that says to convert the image to RGB; OK then applies
nothing, and the case finds the image as it was.

Without a display the script runs itself again under xvfb-run. Exit status 77
(skipped) when xvfb-run, xdotool or ImageMagick's import and compare are
missing, or for the small screen xprop.
"""
import argparse
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

DATA_FOLDERS = ["brushes", "dynamics", "fonts", "gradients", "palettes", "patterns", "tool-presets",
                "templates", "mypaint-brushes", "plug-ins", "scripts"]
TITLE = "Nuxa-GTK for GIMP"
VERSION = "1.0.0_pre#261221"
MESSAGE_TITLE = TITLE + " - " + VERSION


def scheme_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def xdotool(*args, check=True):
    run = subprocess.run(["xdotool"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    if check and run.returncode != 0:
        raise RuntimeError("xdotool %s failed: %s" % (" ".join(args), run.stderr.decode(errors="replace")))
    return run.stdout.decode(errors="replace").strip()


def find_dialog(gimp, timeout):
    end = time.time() + timeout
    while time.time() < end:
        if gimp.poll() is not None:
            return None
        found = xdotool("search", "--onlyvisible", "--name", TITLE, check=False)
        if found:
            return found.split()[-1]
        time.sleep(0.5)
    return None


def shot(folder, name, log):
    path = os.path.join(folder, name + ".png")
    subprocess.run(["import", "-window", "root", path], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    log.append("%s screenshot %s" % (time.strftime("%H:%M:%S"), path))
    return path


def keys(*names):
    for name in names:
        xdotool("key", "--clearmodifiers", name)
        time.sleep(0.3)


def type_text(text):
    xdotool("type", "--delay", "80", text)
    time.sleep(0.5)


def click(window, x, y):
    xdotool("mousemove", "--window", window, str(x), str(y), "click", "1")
    time.sleep(0.5)


def message_windows():
    """The visible windows titled exactly as the plug-in's message dialogs."""
    found = xdotool("search", "--onlyvisible", "--name", re.escape(MESSAGE_TITLE), check=False)
    return [w for w in found.split() if xdotool("getwindowname", w, check=False) == MESSAGE_TITLE]


def close_message(window):
    """Presses the message dialog's default button (OK)."""
    xdotool("windowfocus", "--sync", window, check=False)
    time.sleep(0.5)
    xdotool("key", "--window", window, "Return", check=False)
    time.sleep(2)


def apply_with_error(window, shots, name, what, log, failures):
    """Presses Apply, which must open one error dialog: a screenshot, then
    the dialog closed and the focus back on the filter dialog."""
    keys("alt+a")
    time.sleep(4)
    errors = message_windows()
    if len(errors) != 1:
        failures.append("no error dialog titled %r after %s" % (MESSAGE_TITLE, what))
    shot(shots, name, log)
    for error in errors:
        close_message(error)
    time.sleep(1)
    xdotool("windowfocus", "--sync", window, check=False)


def window_origin(window):
    """The screen position of the window's top-left corner."""
    text = xdotool("getwindowgeometry", window)
    for line in text.splitlines():
        if "Position:" in line:
            x, y = line.split("Position:")[1].split("(")[0].strip().split(",")
            return int(x), int(y)
    raise RuntimeError("no position in %r" % text)


def same_pixels_in_window(window, first, second, box):
    """same_pixels for a box (x, y, width, height) relative to the window."""
    x0, y0 = window_origin(window)
    return same_pixels(first, second, (x0 + box[0], y0 + box[1], box[2], box[3]))


def same_pixels(first, second, box):
    """Do two screenshots hold the same pixels in box (x, y, width, height)?"""
    geometry = "%dx%d+%d+%d" % (box[2], box[3], box[0], box[1])
    run = subprocess.run(["compare", "-metric", "AE", "(", first, "-crop", geometry, "+repage", ")",
                          "(", second, "-crop", geometry, "+repage", ")", "null:"],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
    text = run.stderr.decode(errors="replace").strip()
    try:
        return float(text.split()[0]) == 0, text
    except (ValueError, IndexError):
        return False, text


# Rows of the filter tree, relative to the dialog window (1400 x 1000 screen,
# no window manager), once the folder "Xvfb tests" (first: its name begins
# with "!") is open: "Qx brighten", "Qx failing", the long name, "Qx slow",
# "Qx whole", and once there is a fave, the open "Faves" folder and the fave.
TREE_X = 432
TREE_BOX = (342, 32, 180, 125)  # the rows from the folder to "Qx slow"
ROW_Y = {"folder": 45, "brighten": 70, "failing": 95, "long": 120, "slow": 145, "faves": 195, "fave": 220}
SIDE_BUTTON = (278, 199)


def drive(window, shots, log, failures):
    xdotool("windowfocus", "--sync", window, check=False)
    time.sleep(3)
    name = xdotool("getwindowname", window)
    if VERSION not in name:
        failures.append("the dialog's title %r does not quote the version %s" % (name, VERSION))
    shot(shots, "01-dialog", log)
    # The update button (after the add-fave button in the focus chain): no
    # update source is set, a message box says so.
    keys("Tab", "Tab", "space")
    time.sleep(3)
    messages = message_windows()
    if len(messages) != 1:
        failures.append("no message box after the update button without an update source")
    shot(shots, "02-no-update-source", log)
    for message in messages:
        close_message(message)
    xdotool("windowfocus", "--sync", window, check=False)
    # The tree starts with its folders closed: the test's folder is opened.
    click(window, TREE_X, ROW_Y["folder"])
    keys("Return")
    time.sleep(2)
    shot(shots, "03-folder-open", log)
    click(window, TREE_X, ROW_Y["failing"])
    time.sleep(6)
    shot(shots, "04-error-preview", log)
    # Applying the failing filter: an error dialog titled with the version,
    # while the filter dialog is hidden.
    apply_with_error(window, shots, "05-error-dialog", "the failing Apply", log, failures)
    click(window, TREE_X, ROW_Y["brighten"])
    time.sleep(5)
    # The focus goes to the next widget and back, as it does below, so that
    # the tree draws its focus the same way in both pictures.
    keys("Tab", "shift+Tab")
    time.sleep(1)
    before = shot(shots, "06-tree-and-parameters", log)
    # The add-fave button follows the tree in the focus chain. The tree keeps
    # its open folder and its selection: with the focus back on the tree,
    # the rows above the new "Faves" folder are the same pixels.
    keys("Tab", "space")
    time.sleep(3)
    keys("shift+Tab")
    time.sleep(1)
    after = shot(shots, "07-fave-added", log)
    same, count = same_pixels_in_window(window, before, after, TREE_BOX)
    if not same:
        failures.append("adding a fave changed the tree's rows (open folder, selection): %s pixels differ" % count)
    click(window, TREE_X, ROW_Y["fave"])
    time.sleep(3)
    keys("alt+l", "ctrl+a")
    type_text("50")
    keys("Tab")
    time.sleep(6)
    shot(shots, "08-parameter-and-preview", log)
    # A name too long for the tree ends with an ellipsis; hovering it shows
    # it whole.
    xdotool("mousemove", "--window", window, str(TREE_X), str(ROW_Y["long"]))
    time.sleep(3)
    shot(shots, "09-long-name-tooltip", log)
    # While the slow filter's preview computes, the preview's side button
    # (last of the zoom buttons) builds the dialog anew with the preview on
    # the right; the slow filter applies a brightening by 50.
    click(window, TREE_X, ROW_Y["slow"])
    time.sleep(1.5)
    click(window, SIDE_BUTTON[0], SIDE_BUTTON[1])
    time.sleep(5)
    found = xdotool("search", "--onlyvisible", "--name", TITLE, check=False).split()
    if len(found) != 1:
        raise RuntimeError("after the side button, %d dialog windows" % len(found))
    xdotool("windowfocus", "--sync", found[0], check=False)
    time.sleep(2)
    shot(shots, "10-preview-on-the-right", log)
    # Apply while the new dialog's preview computes, then OK: the filter is
    # applied once, by Apply.
    time.sleep(1)
    keys("alt+a")
    time.sleep(5)
    shot(shots, "11-after-apply", log)
    keys("alt+o")


INDEXED_MESSAGE = "Indexed layers cannot be filtered: convert the image to RGB first (Image > Mode > RGB)."


def drive_indexed(window, shots, log, failures):
    xdotool("windowfocus", "--sync", window, check=False)
    time.sleep(3)
    click(window, TREE_X, ROW_Y["folder"])
    keys("Return")
    time.sleep(2)
    click(window, TREE_X, ROW_Y["brighten"])
    time.sleep(5)
    shot(shots, "01-preview-message", log)
    apply_with_error(window, shots, "02-error-dialog", "Apply on an indexed image", log, failures)
    keys("alt+o")


def check_indexed_output(output, failures):
    """The refusal's log line, with the message the error dialog showed."""
    if INDEXED_MESSAGE not in output:
        failures.append("the output does not hold the message %r" % INDEXED_MESSAGE)
        return 0
    return 1


# The work area of the small screen: a panel of 40 pixels at the bottom.
WORK_AREA = (0, 0, 1400, 860)
# The preview size list in the dialog with the Small preview, relative to
# its window; Large is two entries below Small.
SIZE_LIST = (241, 457)
# The preview side and the tree's first row, relative to the dialog's window
# with the Large preview on the 1400-pixel screen.
PREVIEW_BOX = (4, 4, 560, 370)
TREE_CLICK = (660, 46)


def window_box(window):
    """The window's position and size on the screen."""
    text = xdotool("getwindowgeometry", window)
    x, y = window_origin(window)
    for line in text.splitlines():
        if "Geometry:" in line:
            width, height = line.split("Geometry:")[1].strip().split("x")
            return x, y, int(width), int(height)
    raise RuntimeError("no geometry in %r" % text)


def check_inside(window, step, area, failures, log):
    x, y, width, height = window_box(window)
    log.append("%s: the dialog at %d,%d, %d x %d" % (step, x, y, width, height))
    if x < area[0] or y < area[1] or x + width > area[0] + area[2] or y + height > area[1] + area[3]:
        failures.append("%s: the dialog (%d,%d %dx%d) runs past the work area %r" % (step, x, y, width, height, area))


def search(text):
    """Types in the tree (its search opens), waits for the preview, and ends the search."""
    type_text(text)
    time.sleep(5)
    keys("Return")
    time.sleep(2)


def drive_small_screen(window, shots, log, failures):
    xdotool("windowfocus", "--sync", window, check=False)
    time.sleep(3)
    shot(shots, "01-small-preview", log)
    check_inside(window, "opened", WORK_AREA, failures, log)
    # The Large preview: the dialog grows past the screen's right edge and
    # the panel unless it is brought back.
    click(window, SIZE_LIST[0], SIZE_LIST[1])
    keys("Down", "Down", "Return")
    time.sleep(5)
    shot(shots, "02-large-preview", log)
    check_inside(window, "with the Large preview", WORK_AREA, failures, log)
    # The test's folder is closed: the search opens it.
    click(window, *TREE_CLICK)  # the focus on the tree: its first folder's row
    search("qx whole")
    whole = shot(shots, "03-search-whole-image", log)
    check_inside(window, "after the search", WORK_AREA, failures, log)
    search("QX BRIGHT")
    exact = shot(shots, "04-one-to-one", log)
    search("Qx Whole")
    again = shot(shots, "05-whole-image-again", log)
    same, count = same_pixels_in_window(window, whole, again, PREVIEW_BOX)
    if not same:
        failures.append("the whole-image filter's preview changed after a 1:1 filter: %s pixels differ" % count)
    same, count = same_pixels_in_window(window, whole, exact, PREVIEW_BOX)
    if same:
        failures.append("the 1:1 filter shows the same preview as the whole-image one")
    # A library filter in its closed folder.
    search("twirl")
    shot(shots, "06-search-twirl", log)
    check_inside(window, "after Twirl", WORK_AREA, failures, log)
    # The slow filter (it applies a brightening by 50), then OK.
    search("SLO")
    shot(shots, "07-search-slow", log)
    keys("alt+o")


def check_small_screen_files(resources, failures):
    return 0


def check_tour_files(resources, failures):
    """The faves and dialog settings files the tour leaves; the number of checks passed."""
    passes = 0
    faves = os.path.join(resources, "gui_faves")
    if not os.path.exists(faves):
        failures.append("no gui_faves")
    else:
        text = open(faves, encoding="utf-8", errors="replace").read()
        if not text.startswith("{Qx brighten}{Qx brighten}{xv_brighten}{xv_brighten}{10}"):
            failures.append("unexpected gui_faves: %r" % text)
        else:
            passes += 1
    params = os.path.join(resources, "gui_dialog_params")
    if not os.path.exists(params):
        failures.append("no gui_dialog_params")
    else:
        try:
            values = read_native_uints(params)
            # input, output, preview mode, preview size, side, verbosity, tree mode, Internet
            if len(values) != 8 or values[3] != 3 or values[4] != 1 or values[6] != 0 or values[7] != 0:
                failures.append("unexpected gui_dialog_params: %r" % values)
            else:
                passes += 1
        except Exception as error:
            failures.append("unreadable gui_dialog_params: %s" % error)
    return passes


SCENARIOS = {
    "tour": {"screen": "1400x1000", "case": "dialog.scm", "drive": drive, "check_files": check_tour_files,
             "last_shot": "12-after-ok"},
    "small-screen": {"screen": "1400x900", "case": "dialog_small_screen.scm", "drive": drive_small_screen,
                     "check_files": check_small_screen_files, "last_shot": "08-after-ok"},
    "indexed": {"screen": "1400x1000", "case": "dialog_indexed.scm", "drive": drive_indexed,
                "check_files": check_small_screen_files, "check_output": check_indexed_output,
                "last_shot": "03-after-ok"},
}


def read_native_uints(path):
    """The values of a one-image native list file of unsigned ints (maybe compressed)."""
    data = open(path, "rb").read()
    first = data.index(b"\n")
    header = data[:first].decode().split()
    second = data.index(b"\n", first + 1)
    sizes = data[first + 1:second].decode().split()
    body = data[second + 1:]
    count = int(sizes[0]) * int(sizes[1]) * int(sizes[2]) * int(sizes[3])
    if len(sizes) > 4 and sizes[4].startswith("#"):
        body = zlib.decompress(body[:int(sizes[4][1:])])
    order = "<" if "little_endian" in header else ">"
    return list(struct.unpack(order + "%dI" % count, body[:4 * count]))


def set_work_area(area):
    """Gives the root window a desktop work area, as a desktop with a panel does."""
    subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                    ", ".join(str(v) for v in area)], check=True, timeout=60)
    subprocess.run(["xprop", "-root", "-f", "_NET_CURRENT_DESKTOP", "32c", "-set", "_NET_CURRENT_DESKTOP", "0"],
                   check=True, timeout=60)


def inner(args):
    scenario = SCENARIOS[args.scenario]
    tools = ("xdotool", "import", "compare") + (("xprop",) if args.scenario == "small-screen" else ())
    for tool in tools:
        if not shutil.which(tool):
            print("skipped: %s is not installed" % tool)
            return 77
    if args.scenario == "small-screen":
        set_work_area(WORK_AREA)
    here = os.path.dirname(os.path.abspath(__file__))
    lib = os.path.join(here, "..", "host", "lib.scm")
    case = os.path.join(here, scenario["case"])
    shots = os.path.abspath(args.shots)
    os.makedirs(shots, exist_ok=True)
    log = []
    failures = []
    with tempfile.TemporaryDirectory(prefix="nuxa_xvfb_test_") as root:
        profile = os.path.join(root, "gimp")
        home = os.path.join(root, "home")
        nuxa_path = os.path.join(root, "nuxa")
        for folder in DATA_FOLDERS:
            os.makedirs(os.path.join(profile, folder))
        os.makedirs(home)
        os.makedirs(nuxa_path)
        plugin_folder = os.path.join(profile, "plug-ins", "nuxa-gtk")
        os.makedirs(plugin_folder)
        shutil.copy(args.plugin, os.path.join(plugin_folder, "nuxa-gtk"))
        resources = os.path.join(nuxa_path, "nuxa") + "/"
        # The test's filters are in the user's command file.
        shutil.copy(os.path.join(here, "dialog.nuxa"), os.path.join(nuxa_path, ".nuxa"))
        results = os.path.join(root, "results.txt")
        env = dict(os.environ)
        env.update({"GIMP2_DIRECTORY": profile, "HOME": home, "NUXA_PATH": nuxa_path,
                    "XDG_CONFIG_HOME": os.path.join(home, ".config"), "LANG": "C.UTF-8"})
        expression = ("(begin (define test-results %s) (define test-resources %s) (load %s)"
                      " (catch (test-out \"FAIL the case stopped on an error\") (load %s)) (test-finish))"
                      % (scheme_string(results), scheme_string(resources), scheme_string(lib),
                         scheme_string(case)))
        stdout_path = os.path.join(root, "gimp.out")
        with open(stdout_path, "wb") as output:
            gimp = subprocess.Popen(["timeout", str(args.timeout), args.gimp, "-i", "-d", "-f", "-b", expression,
                                     "-b", "(gimp-quit 0)"], env=env, stdin=subprocess.DEVNULL, stdout=output,
                                    stderr=subprocess.STDOUT, cwd=root)
            window = find_dialog(gimp, 120)
            if window is None:
                if gimp.poll() is None:
                    failures.append("the dialog did not open")
            else:
                try:
                    scenario["drive"](window, shots, log, failures)
                except Exception as error:  # the checks below tell what went wrong
                    failures.append("driving the dialog failed: %s" % error)
            try:
                gimp.wait(timeout=args.timeout)
            except subprocess.TimeoutExpired:
                gimp.kill()
                failures.append("GIMP did not end")
        shot(shots, scenario["last_shot"], log)
        gimp_output = open(stdout_path, encoding="utf-8", errors="replace").read()
        lines = open(results, encoding="utf-8", errors="replace").read().splitlines() \
            if os.path.exists(results) else []
        passes = sum(1 for line in lines if line.startswith("PASS "))
        failures += [line for line in lines if line.startswith("FAIL ")]
        if "END" not in lines:
            failures.append("the case did not run to its end")

        skips = [line[5:] for line in lines if line.startswith("SKIP ")]
        if window is None and not skips:
            failures.append("the dialog did not open")
        elif not skips:
            passes += scenario["check_files"](resources, failures)
            if "check_output" in scenario:
                passes += scenario["check_output"](gimp_output, failures)

    print("\n".join(log))
    if failures or (passes == 0 and not skips):
        print("--- output of GIMP ---\n" + gimp_output)
        print("--- results ---\n" + "\n".join(line[:400] for line in lines))
        print("--- failures ---\n" + "\n".join(f[:400] for f in failures or ["no check passed"]))
        return 1
    if skips:
        print("skipped: " + "; ".join(skips))
        return 77
    print("%d checks passed" % passes)
    return 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--plugin", required=True)
    parser.add_argument("--gimp", default="gimp-2.10")
    parser.add_argument("--shots", required=True, help="folder of the screenshots")
    parser.add_argument("--timeout", type=int, default=240)
    parser.add_argument("--scenario", choices=sorted(SCENARIOS), default="tour")
    parser.add_argument("--inner", action="store_true", help="already under Xvfb")
    args = parser.parse_args()
    if args.inner:
        return inner(args)
    if not shutil.which("xvfb-run"):
        print("skipped: xvfb-run is not installed")
        return 77
    # -noreset: the server keeps the root window's properties (the work area)
    # when the client that set them leaves.
    command = ["xvfb-run", "-a", "-s", "-screen 0 %sx24 -noreset" % SCENARIOS[args.scenario]["screen"], sys.executable,
               os.path.abspath(__file__), "--inner", "--scenario", args.scenario, "--plugin", args.plugin,
               "--gimp", args.gimp, "--shots", args.shots, "--timeout", str(args.timeout)]
    return subprocess.run(command).returncode


if __name__ == "__main__":
    sys.exit(main())
