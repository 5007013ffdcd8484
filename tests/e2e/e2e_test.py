#!/usr/bin/env python3
"""The built program, end to end, as a user meets it: copied with the stand-in
library into a fresh directory, started in a private X server, driven only by
key presses, mouse clicks and close requests, and judged by the windows and
message boxes it shows and the files it leaves. A journey that leaves a
process of its own running (the program, the X server, the session bus or a
service that the bus started) fails.

    e2e_test.py BIN_DIR ARTIFACT_DIR [journey ...]
"""

import os
import shutil
import subprocess
import signal
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x_session import PATIENCE, XSession, leftover_processes  # noqa: E402

PROGRAM = "fieldstrength"
LIBRARY = "libZIVIZ_O6.so"
MESSAGE_TITLE = "fieldstrength"

IN_1 = "Mode of calculation"
IN_2 = "Transmitter data"
IN_3 = "Line data and additional input "
IN_4 = "Receiver- and additional data"
WAIT = "Calculation"
RESULTS = "Results"

NO_CONFIG = "Error opening DRIVE.DAT or PATH.DAT. Drive 'C' is used."
LAT_D_RANGE = "Latitude degrees are only allowed to be in the range 0 to 90"

DEFAULT_RECORD = (
    "010E000050N0000010E300050N3000" + " " * 8
    + "000ND00000ND00000.0000.000100010E0010.000147.77000M0C00000000000000000147.77000M14K0"
    + " " * 5 + "14K0" + " " * 5 + "000ND00000ND00000.0000.0E00.000.0" + " " * 16)
assert len(DEFAULT_RECORD) == 185

# Tab stops from the first box to the start button of each data form.
TABS_IN_2 = 21
TABS_IN_3 = 5
TABS_IN_4 = 24

# Centres of controls on In_1, in twips from the client area's top left:
# Option12 (mode -3) and PB_CONTINUE.
OPTION12_TWIPS = (2115 + 300, 4785 + 247)
CONTINUE_TWIPS = (8760 + 607, 7440 + 247)


def pixels(twips):
    return twips[0] // 15, twips[1] // 15


# The client areas of the forms that the journeys click on, in twips.
CLIENT_TWIPS = {IN_1: (10665, 8190)}


class FormSession(XSession):
    """Clicks counted from the top left of a form's client area: the menu
    bar stands above it, so the client area is the bottom of the window."""

    def click(self, wid, x, y):
        _, _, _, height = self.geometry(wid)
        title = self.xdotool("getwindowname", str(wid)).rstrip("\n")
        _, client_height = pixels(CLIENT_TWIPS[title])
        super().click(wid, x, height - client_height + y)


def last_input(record, cmode=0, d_yn=0, b_dist=0, par4="0.1"):
    return (f"{cmode},{d_yn},{b_dist},{par4}\r\n\"{record}\"\r\n").encode("latin-1")


class Journey:
    def __init__(self, bin_dir, artifacts, name, run, workdir=None):
        self.name = name
        self.run = run
        self.dir = workdir or tempfile.mkdtemp(prefix=f"fsf-e2e-{name}-")
        for f in (PROGRAM, LIBRARY):
            if not os.path.exists(os.path.join(self.dir, f)):
                shutil.copy2(os.path.join(bin_dir, f), self.dir)
        self.x = FormSession(os.path.join(artifacts, name), run)
        self.messages = []

    def start(self, arguments=()):
        self.x.start(os.path.join(self.dir, PROGRAM), cwd=tempfile.gettempdir(),
                     arguments=arguments)

    def dismiss_message(self, expected=None, key="Return", windows=None):
        """Reads the open message box and answers it; `windows`, when given,
        are the titles of all windows that must be visible while it is open."""
        box = self.x.wait_for(MESSAGE_TITLE)
        text = self.x.message_text(MESSAGE_TITLE)
        self.messages.append(text)
        if expected is not None:
            assert expected in text, f"message {text!r}, expected {expected!r}"
        if windows is not None:
            shown = self.x.titles()
            assert shown == sorted(windows), f"visible with the message: {shown}"
        self.x.screenshot("message")
        self.x.key(key)
        # The next key is for whatever the box gives the keyboard back to.
        self.x.wait_window_gone(box)
        return text

    def start_past_configuration_message(self, arguments=()):
        self.start(arguments)
        message = self.x.wait_for(MESSAGE_TITLE)
        self.message_icon_sizes = self.x.icon_sizes(message)
        # The configuration message comes before the mode form is shown.
        assert IN_1 not in self.x.titles(), self.x.titles()
        self.dismiss_message(NO_CONFIG)
        self.x.wait_for(IN_1)
        self.x.screenshot("mode-form")

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def close(self):
        self.x.close()


ICON_SIZES = [(n, n) for n in (16, 24, 32, 48, 64, 128, 256)]


def journey_start_without_configuration(j):
    j.start_past_configuration_message()
    # The program's own icon in every size, on the form as on the message box.
    mode_form = j.x.wait_for(IN_1)
    assert sorted(j.x.icon_sizes(mode_form)) == ICON_SIZES, j.x.icon_sizes(mode_form)
    assert sorted(j.message_icon_sizes) == ICON_SIZES, j.message_icon_sizes
    assert j.messages == [NO_CONFIG] or NO_CONFIG in j.messages[0]
    assert len(j.messages) == 1


def journey_point_to_point_by_keyboard(j):
    j.start_past_configuration_message()
    j.x.key("Return")  # PB_CONTINUE has the focus
    j.x.wait_for(IN_2)
    j.x.screenshot("transmitter")
    j.x.tab(TABS_IN_2)
    j.x.key("space")
    j.x.wait_for(IN_4)
    j.x.screenshot("receiver")
    j.x.tab(TABS_IN_4)
    j.x.key("space")
    results = j.x.wait_for(RESULTS)
    j.x.screenshot("results")
    assert IN_3 not in j.x.titles() and WAIT not in j.x.titles()
    assert j.file("Last_input.txt") == last_input(DEFAULT_RECORD)
    j.x.request_close(results)
    j.x.wait_program_end()
    assert len(j.messages) == 1


def line_record():
    record = list(DEFAULT_RECORD)
    record[0:15] = "007W000012N0000"
    record[176:182] = "ABCD  "
    return "".join(record)


def journey_line_run_with_mouse(j):
    j.start_past_configuration_message()
    in_1 = j.x.wait_for(IN_1)
    j.x.click(in_1, *pixels(OPTION12_TWIPS))
    j.x.screenshot("mode-chosen")
    j.x.click(in_1, *pixels(CONTINUE_TWIPS))
    j.x.wait_for(IN_2)
    j.x.type("7")
    j.x.key("Tab")
    j.x.type("w")
    j.x.tab(3)
    j.x.type("123")
    # '123' is cut back to '12': the range message for the length, then for the value.
    j.dismiss_message(LAT_D_RANGE)
    j.dismiss_message(LAT_D_RANGE)
    j.x.wait_for(IN_2)
    j.x.screenshot("transmitter-typed")
    j.x.tab(TABS_IN_2 - 4)
    j.x.key("space")
    j.x.wait_for(IN_3)
    j.x.type("25")
    j.x.key("Tab")
    j.x.type("d")
    j.x.key("Tab")
    j.x.type("abc")
    j.x.screenshot("line-data")
    j.x.tab(TABS_IN_3 - 2)
    j.x.key("space")
    results = j.x.wait_for(RESULTS)
    j.x.screenshot("results")
    assert j.file("Last_input.txt") == last_input(line_record(), cmode=-3, b_dist=25)
    j.x.request_close(results)
    j.x.wait_program_end()


def journey_recall_runs_again_unchanged(j):
    journey_line_run_with_mouse(j)
    before = j.file("Last_input.txt")
    j.x.close()
    j.x = FormSession(os.path.join(j.x.artifacts, "second-start"), j.run)
    j.messages = []
    j.start_past_configuration_message()
    j.x.key("Tab", "space")  # Last_Inp follows PB_CONTINUE in the focus order
    j.x.wait_for(IN_2)
    j.x.screenshot("recalled")
    j.x.tab(TABS_IN_2)
    j.x.key("space")
    j.x.wait_for(IN_3)  # the recalled mode is a line mode
    j.x.tab(TABS_IN_3)
    j.x.key("space")
    j.x.wait_for(RESULTS)
    j.x.screenshot("results")
    assert j.file("Last_input.txt") == before
    assert len(j.messages) == 1


def journey_library_removed(j):
    os.remove(os.path.join(j.dir, LIBRARY))
    j.start_past_configuration_message()
    j.x.key("Return")
    j.x.wait_for(IN_2)
    j.x.tab(TABS_IN_2)
    j.x.key("space")
    j.x.wait_for(IN_4)
    j.x.tab(TABS_IN_4)
    j.x.key("space")
    # Over the Wait form, with no data form and no result form beside it.
    j.dismiss_message(LIBRARY, windows=[WAIT, MESSAGE_TITLE])
    j.x.wait_program_end()
    assert j.file("Last_input.txt") == last_input(DEFAULT_RECORD)


def journey_library_named(j):
    """--library loads exactly the file named, with none beside the program;
    --help, --version and a library that is no file need no display."""
    elsewhere = os.path.join(j.dir, "elsewhere")
    os.mkdir(elsewhere)
    os.rename(os.path.join(j.dir, LIBRARY), os.path.join(elsewhere, LIBRARY))
    program = os.path.join(j.dir, PROGRAM)
    no_display = {k: v for k, v in os.environ.items()
                  if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    for arguments, status, stream, start in (
            (["--help"], 0, "stdout", "Usage: fieldstrength [--library FILE]\n"),
            (["--version"], 0, "stdout", "fieldstrength "),
            (["--library", os.path.join(j.dir, "none.so")], 2, "stderr",
             f"fieldstrength: the library {os.path.join(j.dir, 'none.so')} is not a file\n"),
            (["--library"], 2, "stderr", "fieldstrength: --library needs a FILE\n")):
        done = subprocess.run([program, *arguments], env=no_display, capture_output=True,
                              timeout=PATIENCE)
        text = getattr(done, stream).decode("latin-1")
        assert done.returncode == status, (arguments, done.returncode, done.stderr)
        assert text.startswith(start), (arguments, text)
    j.start_past_configuration_message(["--library", os.path.join(elsewhere, LIBRARY)])
    j.x.key("Return")
    j.x.wait_for(IN_2)
    j.x.tab(TABS_IN_2)
    j.x.key("space")
    j.x.wait_for(IN_4)
    j.x.tab(TABS_IN_4)
    j.x.key("space")
    results = j.x.wait_for(RESULTS)
    assert len(j.messages) == 1, j.messages
    j.x.request_close(results)
    j.x.wait_program_end()


def journey_close_request_ends(j):
    j.start_past_configuration_message()
    j.x.key("Return")
    in_2 = j.x.wait_for(IN_2)
    j.x.request_close(in_2)
    j.x.wait_program_end()
    assert not os.path.exists(os.path.join(j.dir, "Last_input.txt"))


JOURNEYS = {
    "start-without-configuration": journey_start_without_configuration,
    "point-to-point-by-keyboard": journey_point_to_point_by_keyboard,
    "line-run-with-mouse": journey_line_run_with_mouse,
    "recall-runs-again-unchanged": journey_recall_runs_again_unchanged,
    "library-removed": journey_library_removed,
    "library-named": journey_library_named,
    "close-request-ends": journey_close_request_ends,
}


def left_behind(run, timeout=PATIENCE):
    """The processes of the run still living once its sessions are closed,
    after a moment for those that end on their own when their bus or display
    goes; they are then ended, so that one failed run does not spoil the next."""
    deadline = time.monotonic() + timeout
    while (found := leftover_processes(run)) and time.monotonic() < deadline:
        time.sleep(0.1)
    for pid, _ in found:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
    return found


def main():
    bin_dir, artifacts = sys.argv[1], sys.argv[2]
    names = sys.argv[3:] or list(JOURNEYS)
    run = f"{os.getpid()}-{time.time_ns()}"
    passed = failed = 0
    for name in names:
        j = Journey(bin_dir, artifacts, name, run)
        try:
            JOURNEYS[name](j)
            ok = True
        except Exception:
            ok = False
            j.x.screenshot("failure")
            traceback.print_exc()
        finally:
            j.close()
            shutil.rmtree(j.dir, ignore_errors=True)
        # A journey passes only when it leaves no process behind.
        for pid, command in left_behind(run):
            ok = False
            print(f"left running by {name}: {pid} {command}")
        if ok:
            passed += 1
            print(f"PASS {name}")
        else:
            failed += 1
            print(f"FAIL {name} (screenshots in {j.x.artifacts})")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
