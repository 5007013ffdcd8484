#!/usr/bin/python3
"""fieldstrength.exe under wine as a user meets it: copied with the stand-in
ZIVIZ_O6.dll of the same build into a fresh directory, started by wine in a
private X server and a wine prefix of the test's own, driven only by key
presses, mouse clicks and close requests (xdotool), and judged by the windows
it shows, the system message boxes it raises, the result boxes it fills and
the Last_input.txt it leaves beside itself. The same journeys as the Linux
program's (tests/e2e), held to the same bytes of Last_input.txt; the results
against the Linux batch program's for the same saved input.

Each journey ends its wine server and its X server whatever happens, and
fails when it leaves a process of its own running. Every step waits for what
it needs (a window shown with the keyboard, a file written, the program
ended, the dialog's box holding the name typed), never for a time; a wait
gives up only after PATIENCE seconds, which only a fault needs.

    win32_e2e_test.py BIN_DIR ARTIFACT_DIR --wine-prefix DIR --linux-batch EXE [journey ...]
    win32_e2e_test.py INSTALLED_DIR ARTIFACT_DIR --in-place --wine-prefix DIR --linux-batch EXE
        [journey ...]
    win32_e2e_test.py BIN_DIR ARTIFACT_DIR --wine-prefix DIR --pictures DOCS --slow-library DLL
        --border-data FILE

--pictures takes a picture of each of the seven forms into DOCS instead;
Wait, shown only while the library calculates, with a library that holds the
caller until it is released (slow_library.cpp).
"""

import argparse
import csv
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

here = os.path.dirname(os.path.abspath(__file__))
tests = os.path.join(here, "..", "..", "..")
sys.path.insert(0, os.path.join(tests, "e2e"))
# The journeys' inputs and the bytes that the Linux program writes for them.
import e2e_test  # noqa: E402
from e2e_test import (  # noqa: E402
    CONTINUE_TWIPS, DEFAULT_RECORD, IN_1, IN_2, IN_3, IN_4, LAT_D_RANGE, MESSAGE_TITLE,
    NO_CONFIG, RESULTS, TABS_IN_2, TABS_IN_3, TABS_IN_4, WAIT, last_input, left_behind, pixels)
from x_session import Timeout, XSession  # noqa: E402
from Xlib import X  # noqa: E402
from Xlib.error import XError  # noqa: E402

PROGRAM = "fieldstrength.exe"
LIBRARY = "ZIVIZ_O6.dll"
WINE = "/usr/lib/wine/wine"
WINESERVER = "/usr/lib/wine/wineserver"
# The client areas of the forms that the journeys click into.
CLIENT_TWIPS = {IN_1: (10665, 8190)}
OPTION10_TWIPS = (2115 + 300, 4005 + 247)  # mode -1
PATH_DAT = "TOPO=C:\\TOPO\r\nBORDER=C:\\BORDER\r\nMORPHO=C:\\MORPHO\r\n"
# How long a wait may take before it fails: far more than any step takes on
# a loaded machine, only so that a fault ends the journey instead of hanging
# it.
PATIENCE = 60

# The system's message box names its text in wine's trace of the message-box
# channel, as the box is set up: the one place outside the program where
# that text can be read.
MESSAGE_TRACE = re.compile(r'trace:msgbox:MSGBOX_OnInit L"(.*)"')


def unescape_trace(text):
    """A text as wine's trace writes UTF-16: \\n, \\r, \\t, \\", \\\\ and \\XXXX."""
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            if n in "nrt":
                out.append({"n": "\n", "r": "\r", "t": "\t"}[n])
                i += 2
                continue
            if re.fullmatch(r"[0-9a-fA-F]{4}", text[i + 1:i + 5]):
                out.append(chr(int(text[i + 1:i + 5], 16)))
                i += 5
                continue
            out.append(n)
            i += 2
            continue
        out.append(c)
        i += 1
    return "".join(out)


class WineSession(XSession):
    """A private X server with wine on it, in the wine prefix given. With no
    window manager, the prefix has wine place and frame its windows itself
    and hand the keyboard to the window it activates, as Windows does."""

    def __init__(self, artifacts, run, prefix):
        super().__init__(artifacts, run)
        self.env.update(WINEPREFIX=prefix, WINEARCH="win32", WINEDLLOVERRIDES="mscoree,mshtml=",
                        WINEDEBUG="-all,trace+msgbox")
        # A wine server of the prefix still there from before would serve
        # this journey's program with its own display, or none.
        self.end_wine()
        # The trace of this session only: the artifacts outlive a run.
        self.trace_path = os.path.join(artifacts, "wine-trace.txt")
        open(self.trace_path, "wb").close()
        self.trace_read = 0
        # What the user does with a window before asking it to close.
        self.before_close = None

    def start(self, program, cwd):
        with open(self.trace_path, "ab") as trace:
            self.program = subprocess.Popen(
                [WINE, program], cwd=cwd, env=self.env, stdout=subprocess.DEVNULL,
                stderr=trace, start_new_session=True)

    def end_wine(self):
        try:
            subprocess.run([WINESERVER, "-k"], env=self.env, stderr=subprocess.DEVNULL,
                           timeout=PATIENCE)
        except subprocess.TimeoutExpired:
            pass

    def wait_until(self, done, what, timeout=PATIENCE):
        """Waits until `done()` gives something true and returns it; fails
        naming `what` as soon as the program has ended without it, or after
        `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            got = done()
            if got:
                return got
            if self.program is not None and self.program.poll() is not None:
                raise Timeout(f"the program ended: {what}")
            if time.monotonic() > deadline:
                raise Timeout(f"{what}; visible: {self.titles()}")
            time.sleep(0.05)

    def has_focus(self, wid):
        """Whether the X keyboard focus is on the window `wid` or inside it."""
        try:
            focus = self.x.get_input_focus().focus
            while not isinstance(focus, int) and focus.id != self.x.screen().root.id:
                if focus.id == wid:
                    return True
                focus = focus.query_tree().parent
        except XError:  # a window gone meanwhile: not yet, ask again
            pass
        return False

    def looks_active(self, wid):
        """Whether wine draws the window `wid` as the active window: with no
        window manager it draws the frames itself, the caption of the active
        window in the active caption's blue, every other one in grey."""
        try:
            window = self.x.create_resource_object("window", wid)
            width = window.get_geometry().width
            # A row through the caption, below the frame's border.
            row = window.get_image(0, 10, width, 1, X.ZPixmap, 0xFFFFFFFF).data
        except XError:  # a window gone meanwhile
            return False
        blue = sum(1 for i in range(0, len(row) - 3, 4)
                   if row[i] > 150 and row[i] > row[i + 2] + 60)
        return blue >= 20

    def wait_for(self, title, timeout=PATIENCE):
        """The id of the visible window with exactly this title, once the
        keys pressed from then on are the window's. Wine says so in one of
        two ways, as it activates the window: it gives the window the X
        focus, or, where the focus stays on another of its windows, through
        which it hands the keys on to the active one, it draws the window's
        caption active. The program reads the next key only once the
        activation is done."""
        def ready():
            for wid, t in self.visible_windows().items():
                if t == title and (self.has_focus(wid) or self.looks_active(wid)):
                    return wid
            return None
        return self.wait_until(ready, f"no window {title!r} taking the keys", timeout)

    def wait_gone(self, title, timeout=PATIENCE):
        self.wait_until(lambda: title not in self.visible_windows().values(),
                        f"window {title!r} still visible", timeout)

    def wait_window_gone(self, wid, timeout=PATIENCE):
        """Until the window `wid` is no longer on the screen."""
        self.wait_until(lambda: wid not in self.visible_windows(),
                        f"window {wid} still visible", timeout)

    def wait_program_end(self, timeout=PATIENCE):
        return super().wait_program_end(timeout)

    def close(self):
        self.end_wine()
        super().close()

    def click(self, wid, x, y):
        """Clicks at (x, y) pixels from the top left of the client area of
        the form `wid`: wine draws the form's frame inside its X window, the
        border alike on three sides and the caption above."""
        _, _, width, height = self.geometry(wid)
        title = self.xdotool("getwindowname", str(wid)).rstrip("\n")
        client_width, client_height = pixels(CLIENT_TWIPS[title])
        border = (width - client_width) // 2
        super().click(wid, border + x, height - client_height - border + y)

    def request_close(self, wid):
        if self.before_close:
            self.before_close(wid)
        super().request_close(wid)

    def next_message_text(self):
        """The text of the next message box that the system sets up, from
        wine's trace; None while there is none yet."""
        with open(self.trace_path, "rb") as f:
            f.seek(self.trace_read)
            for raw in f:
                if not raw.endswith(b"\n"):
                    break
                self.trace_read += len(raw)
                m = MESSAGE_TRACE.search(raw.decode("utf-8", errors="replace"))
                if m:
                    return unescape_trace(m.group(1))
        return None

    def message_text(self, title):
        """Waits for the next message box to be set up and shown with the
        keyboard, and returns its id and the text that the system set up in
        it. A box shown before it is gone by then: the system sets up the
        next one only when the user has answered the one before."""
        text = self.wait_until(self.next_message_text, "no text of a message box in wine's trace")
        return self.wait_for(title), text

    def owner(self, title):
        """The title of the window that owns the window `title` (the form a
        message box interrupts), as wine tells the X server; None for none."""
        window = self.x.create_resource_object("window", self.wait_for(title))
        owner = window.get_wm_transient_for()
        if owner is None:
            return None
        return self.xdotool("getwindowname", str(owner.id)).rstrip("\n")

    def copy_focused_box(self):
        """The text of the focused result box, selected whole and copied as a
        user would (Ctrl+A, Ctrl+C), read back from the X clipboard."""
        subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=self.env,
                       timeout=PATIENCE)

        def copied():
            self.key("ctrl+a", "ctrl+c")
            return self.clipboard()
        return self.wait_until(copied, "the focused box gave no text").decode("cp1252")

    def drawn(self, wid, x=0, y=0, width=None, height=None):
        """Once what the window `wid` shows (or the stretch of it given) has
        been drawn: the same pixels in three grabs one after the other, and
        more than one colour among them (a window not yet drawn is all its
        background)."""
        window = self.x.create_resource_object("window", wid)
        if width is None:
            g = window.get_geometry()
            width, height = g.width, g.height
        grabs = []

        def steady():
            data = window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
            grabs.append(data)
            del grabs[:-3]
            return (len(grabs) == 3 and grabs[0] == grabs[1] == grabs[2]
                    and len(set(memoryview(data).cast("I"))) > 1)
        self.wait_until(steady, f"window {wid} is never drawn steadily")

    def picture(self, wid, path):
        self.drawn(wid)
        subprocess.run(["import", "-display", self.display, "-window", str(wid), path],
                       check=True, capture_output=True, timeout=PATIENCE)

    def mapped_windows(self):
        """The ids of the windows on the screen, titled or not (a menu
        dropped down has no title)."""
        root = self.x.screen().root
        return {w.id for w in root.query_tree().children
                if w.get_attributes().map_state == X.IsViewable}


def program_icon(size, pixels):
    """Whether an icon image of `size` square dots is the program's: opaque
    blue below the middle of the mast's feet and white at the top of the
    mast, as packaging/icons/fieldstrength.svg draws them."""
    def at(x, y):
        argb = pixels[y * size + x]
        return (argb >> 24) & 255, (argb >> 16) & 255, (argb >> 8) & 255, argb & 255
    a, r, g, b = at(size // 2, size * 236 // 256)
    edge_blue = a > 200 and b > 100 and b > r + 60
    a, r, g, b = at(size // 2, size * 120 // 256)
    mast_white = a > 200 and min(r, g, b) > 200
    return edge_blue and mast_white


class Journey:
    def __init__(self, args, name, run, library=None):
        self.args = args
        self.name = name
        if args.in_place:
            # An installed program, run where it was installed and left there.
            self.dir = args.bin_dir
        else:
            self.dir = tempfile.mkdtemp(prefix=f"fsf-win32-e2e-{name}-")
            shutil.copy2(os.path.join(args.bin_dir, PROGRAM), self.dir)
            # The build's library beside its program, the zip's stand-in in
            # its folder: a copy beside the program either way.
            beside = os.path.join(args.bin_dir, LIBRARY)
            if not os.path.exists(beside):
                beside = os.path.join(args.bin_dir, "stand-in", LIBRARY)
            shutil.copy2(library or beside, os.path.join(self.dir, LIBRARY))
        self.x = WineSession(os.path.join(args.artifacts, name), run, args.wine_prefix)
        self.messages = []
        self.owners = []  # of each message box

    def start(self):
        # Started from elsewhere: the program finds its files beside itself.
        self.x.start(os.path.join(self.dir, PROGRAM), cwd=tempfile.gettempdir())

    def dismiss_message(self, expected, key="Return"):
        box, text = self.x.message_text(MESSAGE_TITLE)
        self.messages.append(text)
        self.owners.append(self.x.owner(MESSAGE_TITLE))
        assert text == expected, f"message {text!r}, expected {expected!r}"
        self.x.screenshot("message")
        self.x.key(key)  # its one button, OK
        # Answered: gone before the next step, which may wait for a box of
        # the same title.
        self.x.wait_window_gone(box)

    def start_past_configuration_message(self):
        self.start()
        self.x.wait_for(MESSAGE_TITLE)
        assert IN_1 not in self.x.titles(), self.x.titles()
        self.dismiss_message(NO_CONFIG)
        in_1 = self.x.wait_for(IN_1)
        # The program's own icon, which wine hands the desktop from the
        # window class in the two sizes of a window's icons: the mast on its
        # blue square, not the system's icon for any program.
        images = {(w, h): pixels for w, h, pixels in self.x.icon_images(in_1)}
        assert sorted(images) == [(16, 16), (32, 32)], sorted(images)
        assert program_icon(32, images[(32, 32)]), "the form shows no icon of the program's"
        self.x.screenshot("mode-form")
        return in_1

    def file(self, name):
        with open(os.path.join(self.dir, name), "rb") as f:
            return f.read()

    def library_called(self):
        """Until the library that takes its time has been called: the
        program is inside the library's call from then on, its windows
        taking no input, until release_library."""
        self.x.wait_until(lambda: os.path.exists(os.path.join(self.dir, "called")),
                          "the library was not called")

    def release_library(self):
        open(os.path.join(self.dir, "release"), "wb").close()

    def linux_results(self):
        """The Linux batch program's results for the Last_input.txt that the
        journey left, with no data directories configured, as here."""
        with tempfile.TemporaryDirectory(prefix="fsf-win32-e2e-linux-") as d:
            os.mkdir(os.path.join(d, "data"))
            shutil.copy2(os.path.join(self.dir, "Last_input.txt"), os.path.join(d, "case.txt"))
            subprocess.run([self.args.linux_batch, "--data-dir", "data", "-j1", "-o", "out.csv",
                            "case.txt"], cwd=d, stderr=subprocess.DEVNULL, timeout=PATIENCE)
            with open(os.path.join(d, "out.csv"), encoding="cp1252", newline="") as f:
                rows = list(csv.DictReader(io.StringIO(f.read())))
        assert len(rows) == 1 and rows[0]["status"] == "ok", rows
        return rows[0]

    def wait_end(self):
        status = self.x.wait_program_end()
        assert status == 0, f"exit status {status}"

    def type_into_box(self, text):
        """Types `text` into the box that has the keyboard and waits until
        the box holds it, read back through the clipboard."""
        self.x.type(text)
        held = self.x.copy_focused_box()
        assert held == text, f"the box holds {held!r}, not {text!r}"

    def close(self):
        self.x.close()
        if not self.args.in_place:
            shutil.rmtree(self.dir, ignore_errors=True)


def through_point_forms(j, seen):
    """Mode 0 by the keyboard from the mode form to Start calculation: on
    In_1 Continue has the first focus, on In_2 and In_4 the Tab key leads to
    Continue and Start calculation. `seen(title)` waits for each form."""
    for title, tabs in ((IN_1, 0), (IN_2, TABS_IN_2), (IN_4, TABS_IN_4)):
        seen(title)
        j.x.tab(tabs)
        j.x.key("space" if tabs else "Return")


def shown_with_picture(j):
    def seen(title):
        j.x.wait_for(title)
        j.x.screenshot(title.split()[0].lower())
    return seen


def journey_point_to_point_by_keyboard(j):
    j.start_past_configuration_message()
    through_point_forms(j, shown_with_picture(j))
    j.x.wait_for(RESULTS)
    j.x.screenshot("results")
    assert IN_3 not in j.x.titles() and WAIT not in j.x.titles(), j.x.titles()
    assert j.file("Last_input.txt") == last_input(DEFAULT_RECORD)
    # The three result boxes follow Exit in the Tab order.
    shown = {}
    for name in ("TX_N_TXT", "RX_N_TXT", "D_TXT"):
        j.x.key("Tab")
        shown[name] = j.x.copy_focused_box()
    linux = j.linux_results()
    expected = {"TX_N_TXT": linux["TX_CALC"], "RX_N_TXT": linux["RX_CALC"],
                "D_TXT": linux["D_TXRX"]}
    assert shown == expected, f"results {shown}, the Linux build's {expected}"
    j.x.key("Tab", "Return")  # back to Exit, pressed
    j.wait_end()
    assert j.messages == [NO_CONFIG]
    assert j.owners == [None]  # shown before any form


def journey_line_run_with_mouse(j):
    """The Linux program's line journey step for step, and the result box
    that the user reads before closing the result form."""
    shown = []

    def read_result(wid):
        j.x.key("Tab")  # the calculated Tx co-ordinates follow Exit
        shown.append(j.x.copy_focused_box())

    j.x.before_close = read_result
    e2e_test.journey_line_run_with_mouse(j)
    assert j.x.program.returncode == 0, f"exit status {j.x.program.returncode}"
    expected = [j.linux_results()["TX_CALC"]]
    assert shown == expected, f"result {shown}, the Linux build's {expected}"
    assert j.messages == [NO_CONFIG, LAT_D_RANGE, LAT_D_RANGE]
    assert j.owners == [None, IN_2, IN_2], j.owners


def journey_library_no_dll(j):
    """A user's ZIVIZ_O6.dll that is no Windows library at all: the run
    names the file and the system's reason over Wait, and the program ends."""
    with open(os.path.join(j.dir, LIBRARY), "wb") as f:
        f.write(b"not a library\r\n")
    j.start_past_configuration_message()
    through_point_forms(j, j.x.wait_for)
    _, text = j.x.message_text(MESSAGE_TITLE)
    prefix = "The calculation library ZIVIZ_O6.dll could not be loaded: "
    # The system's own sentence, with no place for the file's name left
    # unfilled.
    assert text.startswith(prefix) and len(text) > len(prefix) and "%1" not in text, text
    assert j.x.titles() == sorted([WAIT, MESSAGE_TITLE]), j.x.titles()
    assert j.x.owner(MESSAGE_TITLE) == WAIT
    j.x.screenshot("message")
    j.x.key("Return")
    j.wait_end()
    assert j.file("Last_input.txt") == last_input(DEFAULT_RECORD)


def slow_library(args):
    """The library that holds the caller until released (slow_library.cpp),
    built for the journeys that act while Wait is up, again when its source
    has changed."""
    built = os.path.join(args.artifacts, "slow-library", LIBRARY)
    source = os.path.join(here, "slow_library.cpp")
    if not os.path.exists(built) or os.path.getmtime(built) < os.path.getmtime(source):
        os.makedirs(os.path.dirname(built), exist_ok=True)
        subprocess.run(["i686-w64-mingw32-g++-posix", "-std=c++20", "-O2", "-Wall", "-Wextra",
                        "-shared", "-static", "-I" + os.path.join(tests, "..", "include"),
                        os.path.join(here, "slow_library.cpp"), "-Wl,--add-stdcall-alias",
                        "-o", built + ".part"], check=True, timeout=10 * PATIENCE)
        os.replace(built + ".part", built)
    return built


def results_kept_with_the_keyboard(j):
    """The library released: the result form shown after Wait, and still there
    once it has answered a key pressed after everything the user did while
    the library worked (Ctrl+C, which copies the results); then Return, which
    presses its Exit, ends the program: the form has the keyboard."""
    j.release_library()
    j.x.wait_for(RESULTS)
    # The keys and clicks from before reach the program ahead of this one:
    # once it is answered, they have been dropped or acted on.
    copied_results(j)
    assert j.x.program_running(), "the program ended as the results came"
    assert RESULTS in j.x.titles() and WAIT not in j.x.titles(), j.x.titles()
    j.x.screenshot("results")
    j.x.key("Return")
    j.wait_end()


def journey_keys_while_waiting(j):
    """Return and Alt+F4 pressed while the library works are dropped with Wait:
    neither reaches the result form, which would end the program."""
    j.start_past_configuration_message()
    through_point_forms(j, j.x.wait_for)
    j.x.wait_for(WAIT)
    j.library_called()
    j.x.screenshot("wait")
    j.x.key("Return", "alt+F4", "space")
    results_kept_with_the_keyboard(j)
    assert j.file("Last_input.txt") == last_input(DEFAULT_RECORD)


def journey_close_wait_while_waiting(j):
    """A close request on Wait and a click on its close box while the library
    works: Wait stays until the run is done, the click lands nowhere, and the
    result form then has the keyboard."""
    j.start_past_configuration_message()
    through_point_forms(j, j.x.wait_for)
    wait = j.x.wait_for(WAIT)
    j.library_called()
    j.x.request_close(wait)
    _, _, width, _ = j.x.geometry(wait)
    # Wine draws the frame itself: the close box at the right end of the
    # caption, a few pixels in from the corner.
    j.x.xdotool("mousemove", "--window", str(wait), str(width - 12), "10")
    j.x.xdotool("click", "1")
    assert WAIT in j.x.titles(), j.x.titles()
    results_kept_with_the_keyboard(j)


def copied_results(j):
    """The results that Ctrl+C on the result form puts on the clipboard, as
    the X clipboard hands them on, one list item a line."""
    subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"], env=j.x.env,
                   timeout=PATIENCE)

    def copied():
        j.x.key("ctrl+c")
        return j.x.clipboard()
    text = j.x.wait_until(copied, "Ctrl+C on the result form put nothing on the clipboard")
    return text.decode("utf-8").replace("\r\n", "\n").split("\n")


def journey_results_copied_and_case_reopened(j):
    """Ctrl+C on Output_P copies the results with the Linux build's values;
    Ctrl+S saves the case through the system's file dialog, and Ctrl+O on
    the mode form of a second start opens it again on to the transmitter
    form."""
    j.start_past_configuration_message()
    through_point_forms(j, j.x.wait_for)
    j.x.wait_for(RESULTS)
    lines = copied_results(j)
    linux = j.linux_results()
    assert lines[0] == "Results", lines[:3]
    assert f"Distance Tx - Rx:\t{linux['D_TXRX']}\tkm" in lines, lines
    assert f"Calculated Tx co-ordinates:\t{linux['TX_CALC']}" in lines, lines
    assert "Transmitter data" in lines and "Receiver- and additional data" in lines, lines

    j.x.key("ctrl+s")
    j.x.wait_for("Save case as")
    j.x.screenshot("save-dialog")
    # The dialog opens in the cases folder beside Last_input.txt, the name
    # it proposes selected; a name without extension takes ".txt".
    j.x.key("ctrl+a")
    j.type_into_box("kept")
    j.x.key("Return")
    j.x.wait_gone("Save case as")
    # Written once the dialog is gone, in one step: there whole or not yet.
    kept = os.path.join(j.dir, "cases", "kept.txt")
    j.x.wait_until(lambda: os.path.exists(kept), f"{kept} was not written")
    with open(kept, "rb") as f:
        assert f.read() == j.file("Last_input.txt"), "the case saved is not the run's input"
    j.x.wait_for(RESULTS)
    j.x.key("Return")  # Exit has the keyboard back
    j.wait_end()
    os.remove(os.path.join(j.dir, "Last_input.txt"))

    j.messages = []
    j.start_past_configuration_message()
    j.x.key("ctrl+o")
    j.x.wait_for("Open case")
    j.type_into_box("kept.txt")
    j.x.key("Return")
    j.x.wait_for(IN_2)
    assert IN_1 not in j.x.titles(), j.x.titles()
    j.x.screenshot("opened")
    j.x.tab(TABS_IN_2)
    j.x.key("space")
    j.x.wait_for(IN_4)
    j.x.tab(TABS_IN_4)
    j.x.key("space")
    j.x.wait_for(RESULTS)
    assert j.file("Last_input.txt") == last_input(DEFAULT_RECORD)
    j.x.key("Return")
    j.wait_end()


JOURNEYS = {
    "point-to-point-by-keyboard": journey_point_to_point_by_keyboard,
    "results-copied-and-case-reopened": journey_results_copied_and_case_reopened,
    "line-run-with-mouse": journey_line_run_with_mouse,
    "library-no-dll": journey_library_no_dll,
    "keys-while-waiting": journey_keys_while_waiting,
    "close-wait-while-waiting": journey_close_wait_while_waiting,
}
# The journeys that need the library that takes its time.
SLOW = {"keys-while-waiting", "close-wait-while-waiting"}


def configured(j, border_dir=None):
    """The journey's directory configured, so that In_1 comes first; the
    border data, where given, in `border_dir` (a short Linux path without
    blanks, which wine shows as drive Z:)."""
    path_dat = PATH_DAT
    if border_dir:
        path_dat = path_dat.replace("C:\\BORDER", "Z:" + border_dir.replace("/", "\\"))
    with open(os.path.join(j.dir, "PATH.DAT"), "w", newline="") as f:
        f.write(path_dat)


def take_pictures(args, run):
    """Each of the seven forms as wine draws it, into args.pictures."""
    def picture(j, title, form):
        wid = j.x.wait_for(title)
        path = os.path.join(args.pictures, f"win32_{form}.png")
        j.x.picture(wid, path)
        print(path)

    def journey(name, steps, library=None):
        j = Journey(args, name, run, library)
        try:
            configured(j, border_dir)
            j.start()
            steps(j)
        finally:
            j.close()
            for pid, command in left_behind(run, PATIENCE):
                print(f"left running by {name}: {pid} {command}")

    forms = {IN_1: "In_1", IN_2: "In_2", IN_4: "In_4"}

    def point(j):
        through_point_forms(j, lambda title: picture(j, title, forms[title]))
        picture(j, RESULTS, "Output_P")
        # The File menu open: a window of its own over the form, so the
        # picture is the stretch of the screen that the form takes.
        wid = j.x.wait_for(RESULTS)
        x, y, width, height = j.x.geometry(wid)
        before = j.x.mapped_windows()
        j.x.key("alt+f")
        menu = j.x.wait_until(lambda: j.x.mapped_windows() - before, "the File menu did not drop")
        j.x.drawn(next(iter(menu)))
        path = os.path.join(args.pictures, "win32_menu_Output_P.png")
        subprocess.run(["import", "-display", j.x.display, "-window", "root", "-crop",
                        f"{width}x{height // 2}+{x}+{y}", "+repage", path],
                       check=True, capture_output=True, timeout=PATIENCE)
        print(path)
        j.x.key("Escape", "Escape")
        # The results copied and pasted into the system's text editor.
        copied_results(j)
        subprocess.Popen([WINE, "notepad"], cwd=j.dir, env=j.x.env, stdout=subprocess.DEVNULL,
                         stderr=subprocess.DEVNULL, start_new_session=True)
        editor = j.x.wait_for("Untitled - Notepad")
        j.x.key("ctrl+v", "ctrl+Home")
        path = os.path.join(args.pictures, "copied_win32_Output_P.png")
        j.x.picture(editor, path)
        print(path)

    def line(j):
        # Mode -1 towards the stand-in's sample line, 12 km beyond it.
        in_1 = j.x.wait_for(IN_1)
        j.x.click(in_1, *pixels(OPTION10_TWIPS))
        j.x.click(in_1, *pixels(CONTINUE_TWIPS))
        j.x.wait_for(IN_2)
        j.x.tab(TABS_IN_2)
        j.x.key("space")
        j.x.wait_for(IN_3)
        j.x.type("12")
        j.x.key("Tab")
        j.x.type("d")
        j.x.key("Tab")
        j.x.type("xyz")
        picture(j, IN_3, "In_3")
        j.x.tab(TABS_IN_3 - 2)
        j.x.key("space")
        picture(j, RESULTS, "Output_L")

    def waiting(j):
        through_point_forms(j, j.x.wait_for)
        picture(j, WAIT, "Wait")

    os.makedirs(args.pictures, exist_ok=True)
    border_dir = tempfile.mkdtemp(prefix="fsf-border-", dir="/tmp")
    try:
        shutil.copy2(args.border_data, border_dir)
        journey("pictures-point", point)
        journey("pictures-line", line)
        journey("pictures-wait", waiting, library=args.slow_library)
    finally:
        shutil.rmtree(border_dir, ignore_errors=True)
    return 0


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("bin_dir")
    ap.add_argument("artifacts")
    ap.add_argument("--wine-prefix", required=True)
    ap.add_argument("--linux-batch")
    ap.add_argument("--pictures")
    ap.add_argument("--slow-library")
    ap.add_argument("--border-data", help="the stand-in's border file, for the pictures")
    ap.add_argument("--in-place", action="store_true",
                    help="run the program in BIN_DIR itself (an installed program), not a copy")
    ap.add_argument("journeys", nargs="*")
    args = ap.parse_intermixed_args()
    args.wine_prefix = os.path.abspath(args.wine_prefix)
    if args.linux_batch:
        args.linux_batch = os.path.abspath(args.linux_batch)
    # Ended from outside (a time limit): every journey still ends its
    # servers on the way out.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
    run = f"{os.getpid()}-{time.time_ns()}"
    if args.pictures:
        return take_pictures(args, run)
    if not args.linux_batch:
        ap.error("--linux-batch is needed for the journeys")

    passed = failed = 0
    for name in args.journeys or list(JOURNEYS):
        started = time.monotonic()
        j = None
        try:
            j = Journey(args, name, run, slow_library(args) if name in SLOW else None)
            JOURNEYS[name](j)
            ok = True
        except Exception:
            ok = False
            if j is not None:
                j.x.screenshot("failure")
            traceback.print_exc()
        finally:
            if j is not None:
                j.close()
        # A journey passes only when it leaves no process behind.
        for pid, command in left_behind(run, PATIENCE):
            ok = False
            print(f"left running by {name}: {pid} {command}")
        took = time.monotonic() - started
        if ok:
            passed += 1
            print(f"PASS {name} ({took:.0f} s)")
        else:
            failed += 1
            shots = os.path.join(args.artifacts, name)
            print(f"FAIL {name} ({took:.0f} s; screenshots in {shots})")
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
