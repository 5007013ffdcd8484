"""A private X server and a session bus of its own, and the built program in
them, driven only through the window system: real key presses and mouse
clicks (xdotool), window titles, the clipboard and close requests
(python-xlib). Everything waits with a bounded time, and everything it starts
it also ends: every process started for a run carries the run's mark in its
environment, so that one left behind can be found (leftover_processes)."""

import os
import select
import shutil
import signal
import subprocess
import time

from Xlib import X, display as xdisplay, protocol

# The name of the environment variable that marks the processes of a run.
RUN_MARK = "FSF_E2E_RUN"

# How long, in seconds, a journey waits for what must come (a window, the
# program's end) before it fails. Only a hang takes this long: a slow or
# loaded machine merely gets there later.
PATIENCE = 60


class Timeout(AssertionError):
    pass


def read_line(fd, timeout):
    """The first line that a child writes into the pipe `fd`, without its line
    end; empty when none came within `timeout` seconds. Closes `fd`."""
    data = b""
    deadline = time.monotonic() + timeout
    try:
        while not data.endswith(b"\n"):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([fd], [], [], left)[0]:
                break
            chunk = os.read(fd, 256)
            if not chunk:
                break
            data += chunk
    finally:
        os.close(fd)
    return data.decode().strip()


def start_with_line(command, env, timeout=20):
    """Starts `command` in a process group of its own, with the write end of a
    pipe in place of FD in its arguments, and returns it with the first line
    that it writes there."""
    read_fd, write_fd = os.pipe()
    process = subprocess.Popen(
        [arg.replace("FD", str(write_fd)) for arg in command], pass_fds=(write_fd,), env=env,
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_fd)
    return process, read_line(read_fd, timeout)


def end_group(process, timeout=10):
    """Ends `process` and every process left in its group: the X server, or
    the bus with the services that it started on demand."""
    if process is None:
        return
    try:
        os.killpg(process.pid, signal.SIGTERM)
    except ProcessLookupError:
        pass
    try:
        process.wait(timeout)
    except subprocess.TimeoutExpired:
        pass
    deadline = time.monotonic() + timeout
    while True:
        try:
            os.killpg(process.pid, 0)
        except ProcessLookupError:
            break
        if time.monotonic() > deadline:
            try:
                os.killpg(process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            break
        time.sleep(0.05)
    if process.poll() is None:
        process.wait(timeout)


def leftover_processes(run):
    """(pid, command line) of every living process that carries the mark of
    the run `run` in its environment."""
    mark = f"{RUN_MARK}={run}".encode()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/environ", "rb") as f:
                if mark not in f.read().split(b"\0"):
                    continue
            with open(f"/proc/{entry}/cmdline", "rb") as f:
                command = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:  # ended meanwhile, or not ours to read
            continue
        found.append((int(entry), command))
    return found


class XSession:
    def __init__(self, artifacts, run):
        self.artifacts = artifacts
        os.makedirs(artifacts, exist_ok=True)
        self.bus = None
        self.program = None
        self.step = 0
        env = dict(os.environ, QT_QPA_PLATFORM="xcb")
        env[RUN_MARK] = run
        env.pop("QT_SCALE_FACTOR", None)
        self.xvfb, number = start_with_line(
            ["Xvfb", "-displayfd", "FD", "-screen", "0", "1280x1024x24", "-dpi", "96",
             "-nolisten", "tcp"], env)
        if not number:
            self.close()
            raise Timeout("the X server did not start")
        self.display = ":" + number
        env["DISPLAY"] = self.display
        # A session bus of its own: a program that finds a display and no bus
        # has the toolkit start one (and the accessibility bus with it) that
        # would outlive the run.
        self.bus, address = start_with_line(
            ["dbus-daemon", "--session", "--nofork", "--nosyslog", "--print-address=FD"], env)
        if not address:
            self.close()
            raise Timeout("the session bus did not start")
        env["DBUS_SESSION_BUS_ADDRESS"] = address
        self.env = env
        self.x = xdisplay.Display(self.display)

    # -- the program -------------------------------------------------------

    def start(self, program, cwd, arguments=()):
        self.program = subprocess.Popen(
            [program, *arguments], cwd=cwd, env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)

    def program_running(self):
        return self.program is not None and self.program.poll() is None

    def wait_program_end(self, timeout=PATIENCE):
        try:
            return self.program.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Timeout("the program did not end")

    def stop_program(self):
        if self.program_running():
            try:
                os.killpg(self.program.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
            self.program.wait(10)

    def close(self):
        self.stop_program()
        try:
            self.x.close()
        except Exception:
            pass
        end_group(self.bus)
        end_group(self.xvfb)

    # -- windows -----------------------------------------------------------

    def xdotool(self, *args, check=True):
        result = subprocess.run(["xdotool", *args], env=self.env, capture_output=True,
                                text=True, timeout=30)
        if check and result.returncode != 0:
            raise AssertionError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
        return result.stdout

    def visible_windows(self):
        """Titles of the visible top-level windows of the program, by id."""
        out = self.xdotool("search", "--onlyvisible", "--name", ".*", check=False)
        windows = {}
        for line in out.split():
            title = self.xdotool("getwindowname", line, check=False).rstrip("\n")
            if title:
                windows[int(line)] = title
        return windows

    def titles(self):
        return sorted(self.visible_windows().values())

    def focused_window(self):
        """The id of the window that has the keyboard; 0 for none."""
        focus = self.x.get_input_focus().focus
        return getattr(focus, "id", 0)

    def wait_for(self, title, timeout=PATIENCE):
        """The id of the visible window with exactly this title, once it has
        the keyboard: keys sent before would go to the window before it."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for wid, t in self.visible_windows().items():
                if t == title and self.focused_window() == wid:
                    return wid
            if self.program is not None and self.program.poll() is not None:
                raise Timeout(f"the program ended while waiting for {title!r}")
            time.sleep(0.05)
        raise Timeout(f"no window {title!r} with the keyboard; visible: {self.titles()}")

    def wait_gone(self, title, timeout=PATIENCE):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if title not in self.visible_windows().values():
                return
            time.sleep(0.05)
        raise Timeout(f"window {title!r} still visible")

    def wait_window_gone(self, wid, timeout=PATIENCE):
        """Waits until the window `wid` is no longer visible."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if wid not in self.visible_windows():
                return
            time.sleep(0.05)
        raise Timeout(f"window {wid} still visible")

    def icon_images(self, wid):
        """The icon images that the window gives the desktop in
        _NET_WM_ICON, in its order, as (width, height, ARGB pixels row by
        row); empty for none."""
        window = self.x.create_resource_object("window", wid)
        prop = window.get_full_property(self.x.intern_atom("_NET_WM_ICON"), 0)
        values = list(prop.value) if prop else []
        images = []
        while len(values) >= 2:
            width, height = values[0], values[1]
            images.append((width, height, values[2:2 + width * height]))
            values = values[2 + width * height:]
        return images

    def icon_sizes(self, wid):
        """The sizes (width, height) of the window's icon images."""
        return [(w, h) for w, h, _ in self.icon_images(wid)]

    def geometry(self, wid):
        out = self.xdotool("getwindowgeometry", "--shell", str(wid))
        values = dict(line.split("=") for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    # -- input -------------------------------------------------------------

    # Keys and clicks with the short pause between them that a person leaves:
    # wine, with no window manager, loses a key sent at the very moment a
    # click has made it activate a window. The pause proves nothing; what
    # follows waits for what it needs to see (a window, its keyboard focus,
    # a file), never for a time.
    def key(self, *keys):
        for k in keys:
            self.xdotool("key", "--delay", "30", k)
            time.sleep(0.05)

    def tab(self, count):
        for _ in range(count):
            self.key("Tab")

    def type(self, text):
        self.xdotool("type", "--delay", "40", text)
        time.sleep(0.1)

    def click(self, wid, x, y):
        self.xdotool("mousemove", "--window", str(wid), str(x), str(y))
        time.sleep(0.05)
        self.xdotool("click", "1")
        time.sleep(0.1)

    def request_close(self, wid):
        """What a window manager sends when the user clicks the close box."""
        window = self.x.create_resource_object("window", wid)
        protocols = self.x.intern_atom("WM_PROTOCOLS")
        delete = self.x.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=window, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        self.x.flush()

    def clipboard(self):
        result = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.env,
                                capture_output=True, timeout=10)
        return result.stdout if result.returncode == 0 else b""

    # -- message boxes -----------------------------------------------------

    def message_text(self, title):
        """Waits for a message box, reads its text through the clipboard (the
        program's message boxes copy their text on Ctrl+C) and returns it."""
        self.wait_for(title)
        deadline = time.monotonic() + PATIENCE
        while time.monotonic() < deadline:
            self.key("ctrl+c")
            text = self.clipboard()
            if text:
                subprocess.run(["xclip", "-selection", "clipboard", "-i", "/dev/null"],
                               env=self.env, timeout=10)
                return text.decode("utf-8", errors="replace")
            time.sleep(0.1)
        raise Timeout("the message box gave no text")

    def screenshot(self, name):
        self.step += 1
        path = os.path.join(self.artifacts, f"{self.step:02d}-{name}.png")
        if shutil.which("import"):
            subprocess.run(["import", "-display", self.display, "-window", "root", path],
                           capture_output=True, timeout=30)
        return path
