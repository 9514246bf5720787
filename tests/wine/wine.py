"""Runs Windows programs of the cross build under Wine, in a Wine prefix of
the build's own, for the tests.

Wine can hang at start-up. Every run here has a deadline; a run that passes
it is ended by its process ids (its process group) and by ending the
prefix's wineserver, and is tried once more. Both are logged, on standard
error and in the prefix's folder (runs.log).

As a program: python3 wine.py [--timeout S] PROGRAM.exe [ARGS...] runs one
program and exits with its status."""

import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

# The 64-bit loader itself: the `wine` wrapper would ask for the 32-bit part,
# which nothing here needs.
WINE64 = "/usr/lib/wine/wine64"
WINESERVER = "/usr/lib/wine/wineserver64"
BUILD_DIR = os.environ.get("GYROVEL_BUILD_DIR", os.getcwd())
PREFIX = os.environ.get("GYROVEL_WINEPREFIX", os.path.join(BUILD_DIR, "wine-prefix"))
# A new prefix takes some 15 s here; on a busy machine several times that.
PREFIX_TIMEOUT = 300


def linux_path(windows_path):
    """The prefix's file for a path on its C: drive."""
    drive, rest = windows_path.split(":", 1)
    assert drive.upper() == "C", windows_path
    return os.path.join(PREFIX, "drive_c", *rest.strip("\\").split("\\"))


# What a fresh prefix's home changes for the class that makes it.
HOME_VARIABLES = ("USER", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR")


def fresh_prefix_and_home(home_prefix, user=None):
    """Removes the prefix, for the next start to make anew, and gives it a
    home of its own: Wine links the prefix's Desktop and documents to the
    home's folders, which the real one's must never be. With `user`, the
    profile's name: Wine names the profile after $USER when it makes the
    prefix and takes the profile of that name at each start. Returns what
    give_back_home needs."""
    if os.path.exists(PREFIX):
        end_prefix()
        # The server ends after -k returns. A prefix made again at once may
        # take the old folder's inode, and with it the dying server's socket,
        # which then makes nothing of it.
        wait_quiet()
        shutil.rmtree(PREFIX)
    home = tempfile.mkdtemp(prefix=home_prefix)
    saved = {name: os.environ.get(name) for name in HOME_VARIABLES}
    if user:
        os.environ["USER"] = user
    os.environ["HOME"] = home
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_DESKTOP_DIR"):
        os.environ.pop(name, None)
    return home, saved


def give_back_home(home, saved):
    """Ends the prefix made by fresh_prefix_and_home and puts the
    environment back as it was."""
    end_prefix()
    for name, value in saved.items():
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = value
    shutil.rmtree(home, ignore_errors=True)


def log(message):
    line = "%s wine: %s" % (time.strftime("%H:%M:%S"), message)
    print(line, file=sys.stderr, flush=True)
    os.makedirs(PREFIX, exist_ok=True)
    with open(os.path.join(PREFIX, "..", "wine-runs.log"), "a") as f:
        f.write(line + "\n")


def environment(display=None, extra=None):
    env = dict(os.environ)
    env["WINEPREFIX"] = PREFIX
    # No dialogs offering to install .NET or a browser engine, and no menu
    # entries in the Linux desktop's menus for the shortcuts a setup makes.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
    env["WINEDEBUG"] = "-all"
    if display:
        env["DISPLAY"] = display
    else:
        env.pop("DISPLAY", None)
    for name, value in (extra or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def end_prefix():
    """Ends the prefix's wineserver and, with it, every Windows process of the
    prefix."""
    subprocess.run([WINESERVER, "-k"], env=environment(), stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, timeout=60)


def wait_quiet(timeout=120):
    """Waits until every process of the prefix has ended: a program may leave
    others running (an uninstaller runs a copy of itself and returns)."""
    subprocess.run([WINESERVER, "-w"], env=environment(), timeout=timeout)


def end_group(proc):
    """Ends a run started with start(): its process group, by id."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    try:
        proc.communicate(timeout=30)
    except subprocess.TimeoutExpired:
        pass


def start(args, display=None, extra_env=None, cwd=None):
    """Starts a Windows program (no waiting); its own process group, so that
    a hang can be ended by ids."""
    return subprocess.Popen([WINE64] + list(args), env=environment(display, extra_env), cwd=cwd,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)


def run(args, timeout, display=None, extra_env=None, cwd=None, what=None):
    """Runs a Windows program to its end; returns (status, stdout, stderr) as
    text. A run that hangs past `timeout` is ended and tried once more."""
    what = what or os.path.basename(args[0])
    for attempt in (1, 2):
        began = time.monotonic()
        proc = start(args, display, extra_env, cwd)
        try:
            out, err = proc.communicate(timeout=timeout)
        except subprocess.TimeoutExpired:
            pids = [proc.pid]
            end_group(proc)
            end_prefix()
            log("%s hung: still running after %.0f s (attempt %d); ended process group %s and "
                "the prefix's wineserver" % (what, time.monotonic() - began, attempt, pids))
            continue
        log("%s ended with status %d after %.1f s (attempt %d)"
            % (what, proc.returncode, time.monotonic() - began, attempt))
        return proc.returncode, out.decode(errors="replace"), err.decode(errors="replace")
    raise AssertionError("%s hung twice under Wine (see %s)" % (what, PREFIX + "/../wine-runs.log"))


def read_stderr_until(proc, text, timeout):
    """Reads a program's standard error, started with start(), until it holds
    `text`; returns what it read. Fails once `timeout` s have passed or the
    program has ended without it."""
    deadline = time.monotonic() + timeout
    seen = b""
    fd = proc.stderr.fileno()
    while text.encode() not in seen:
        left = deadline - time.monotonic()
        ready = select.select([fd], [], [], max(0, left))[0] if left > 0 else []
        chunk = os.read(fd, 4096) if ready else b""
        if not chunk:
            raise AssertionError("no %r on the standard error of %s within %.0f s; it said %r"
                                 % (text, proc.args[1:], timeout, seen.decode(errors="replace")))
        seen += chunk
    return seen.decode(errors="replace")


def running_in_prefix(name):
    """The ids of the prefix's processes whose command line holds `name`: the
    copy of itself an uninstaller leaves running is found so. Only this
    prefix's: other tests may run Wine at the same time."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                cmdline = f.read()
            with open("/proc/%s/environ" % pid, "rb") as f:
                env = f.read().split(b"\0")
        except OSError:
            continue
        if name.encode() in cmdline and ("WINEPREFIX=" + PREFIX).encode() in env:
            found.append(int(pid))
    return found


def ensure_prefix():
    """Makes the prefix on the first run; a later run finds it ready."""
    if os.path.exists(os.path.join(PREFIX, "system.reg")):
        return
    began = time.monotonic()
    for attempt in (1, 2):
        proc = subprocess.Popen([WINE64, "wineboot", "--init"], env=environment(),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                start_new_session=True)
        try:
            proc.wait(timeout=PREFIX_TIMEOUT)
            # wineboot returns before the server has written the registry.
            subprocess.run([WINESERVER, "-w"], env=environment(), timeout=PREFIX_TIMEOUT)
            if proc.returncode == 0 and os.path.isdir(os.path.join(PREFIX, "drive_c", "users")):
                log("made the prefix %s in %.0f s" % (PREFIX, time.monotonic() - began))
                return
            log("making the prefix left no profile (status %d, attempt %d)"
                % (proc.returncode, attempt))
            end_prefix()
            wait_quiet()
        except subprocess.TimeoutExpired:
            end_group(proc)
            end_prefix()
            log("making the prefix hung (attempt %d); ended it" % attempt)
    raise AssertionError("cannot make the Wine prefix %s" % PREFIX)


def main(argv):
    timeout = 600
    if argv[:1] == ["--timeout"]:
        timeout, argv = float(argv[1]), argv[2:]
    if not argv:
        print(__doc__, file=sys.stderr)
        return 2
    ensure_prefix()
    status, out, err = run(argv, timeout)
    sys.stdout.write(out)
    sys.stderr.write(err)
    # Leave nothing running: the next test starts from a quiet prefix.
    wait_quiet()
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
