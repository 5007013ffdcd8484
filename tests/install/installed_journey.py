#!/usr/bin/env python3
"""The installed program as a user other than root meets it: started by its
command in bin/ in a private X server (tests/e2e's session), with a home
directory of its own. At the first start it loads the stand-in and finds
the stand-in's sample data without a message; a point-to-point calculation
is run by the keyboard, its results shown and About names the stand-in;
Last_input.txt is then found in the user's data directory, none in the
program's installed folder, which the user may not write. Started again
with a library of the user's own in the user's data directory and no
PATH.DAT, it says that none is there, runs that library and About names it.

    installed_journey.py PREFIX ARTIFACT_DIR
"""

import os
import shutil
import sys
import tempfile
import time
import traceback

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
import e2e_test as e2e  # noqa: E402
from x_session import XSession  # noqa: E402

NOBODY = 65534
ABOUT_TITLE = "About"


class UserSession(XSession):
    """The session, its program started as the user `NOBODY` where this runs
    as root, with HOME set to a directory of that user's."""

    def __init__(self, artifacts, run, home):
        super().__init__(artifacts, run)
        self.env = dict(self.env, HOME=home)
        for name in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
            self.env.pop(name, None)

    def start(self, program, cwd):
        import subprocess
        command = [program]
        if os.geteuid() == 0:
            command = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups",
                       "--"] + command
        self.program = subprocess.Popen(
            command, cwd=cwd, env=self.env, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)


def journey(x, program, cwd, expect_message):
    """Started, past the start-up message where one is expected (and none
    otherwise), through a point-to-point calculation to its results."""
    x.start(program, cwd=cwd)
    if expect_message:
        message = x.wait_for(e2e.MESSAGE_TITLE)
        text = x.message_text(e2e.MESSAGE_TITLE)
        assert e2e.NO_CONFIG in text, text
        assert sorted(x.icon_sizes(message)) == e2e.ICON_SIZES, x.icon_sizes(message)
        x.key("Return")
    mode_form = x.wait_for(e2e.IN_1)
    assert e2e.MESSAGE_TITLE not in x.titles(), x.titles()
    assert sorted(x.icon_sizes(mode_form)) == e2e.ICON_SIZES, x.icon_sizes(mode_form)
    x.key("Return")
    x.wait_for(e2e.IN_2)
    x.tab(e2e.TABS_IN_2)
    x.key("space")
    x.wait_for(e2e.IN_4)
    x.tab(e2e.TABS_IN_4)
    x.key("space")
    x.wait_for(e2e.RESULTS)
    x.screenshot("results")


def about_text(x):
    """The text of the About box, opened from the result form's Help menu."""
    x.key("alt+h")
    x.key("Return")
    text = x.message_text(ABOUT_TITLE)
    box = x.wait_for(ABOUT_TITLE)
    x.key("Return")
    x.wait_window_gone(box)
    return text


def main():
    prefix, artifacts = sys.argv[1], sys.argv[2]
    program = os.path.join(prefix, "bin", "fieldstrength")
    folder = os.path.join(prefix, "lib", "fieldstrength")
    run = f"{os.getpid()}-{time.time_ns()}"
    home = tempfile.mkdtemp(prefix="fsf-install-home-")
    if os.geteuid() == 0:
        os.chown(home, NOBODY, NOBODY)
    stand_in = os.path.join(folder, "stand-in", "libZIVIZ_O6.so")
    data = os.path.join(home, ".local", "share", "fieldstrength")
    users_library = os.path.join(data, "libZIVIZ_O6.so")
    ok = True
    for name, library_named in (("first-start", f"the stand-in ({stand_in})"),
                                ("users-library", users_library)):
        if name == "users-library":
            shutil.copy2(stand_in, users_library)
            if os.geteuid() == 0:
                os.chown(users_library, NOBODY, NOBODY)
        x = UserSession(os.path.join(artifacts, "installed", name), run, home)
        try:
            journey(x, program, cwd=home, expect_message=name == "users-library")
            about = about_text(x)
            assert f"Calculation library: {library_named}" in about, about
            kept = os.path.join(data, "Last_input.txt")
            with open(kept, "rb") as f:
                assert f.read() == e2e.last_input(e2e.DEFAULT_RECORD)
            if os.geteuid() == 0:
                assert os.stat(kept).st_uid == NOBODY, "Last_input.txt is not the user's"
            assert not os.path.exists(os.path.join(folder, "Last_input.txt")), \
                "Last_input.txt in the installed folder"
            x.request_close(x.wait_for(e2e.RESULTS))
            x.wait_program_end()
        except Exception:
            ok = False
            x.screenshot("failure")
            traceback.print_exc()
        finally:
            x.close()
        if not ok:
            break
    shutil.rmtree(home, ignore_errors=True)
    # Given the time to end that the journeys give their processes.
    for pid, command in e2e.left_behind(run):
        ok = False
        print(f"left running: {pid} {command}")
    print("1 passed, 0 failed" if ok else "0 passed, 1 failed")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
