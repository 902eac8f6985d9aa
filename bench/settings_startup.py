#!/usr/bin/env python3
"""The terminal game's start-up with a settings file against without one.

    bench/settings_startup.py [PROGRAM] [RUNS]

Starts PROGRAM (default build/gourdfray) in a pseudo-terminal RUNS times
(default 15) each way, alternately: with a settings file of four lines in a
configuration folder of its own, and with GOURDFRAY_NO_SETTINGS set. A run
lasts from the start to the game's first screen (the first bytes it writes
to the terminal), then the game is ended. Prints each way's median and
their ratio. No audio device (SDL's dummy driver), no display.
"""
import os
import pty
import select
import signal
import statistics
import sys
import tempfile
import time

program = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/gourdfray")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15


def first_screen(env):
    start = time.perf_counter()
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(program, [program], env)
    seen = None
    deadline = start + 60
    while seen is None and time.perf_counter() < deadline:
        ready, _, _ = select.select([fd], [], [], 1)
        if ready:
            try:
                if os.read(fd, 65536):
                    seen = time.perf_counter() - start
            except OSError:
                break
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    os.close(fd)
    if seen is None:
        sys.exit("no screen from " + program)
    return seen


with tempfile.TemporaryDirectory(prefix="gourdfray-settings-bench-") as folder:
    os.makedirs(os.path.join(folder, "gourdfray"))
    with open(os.path.join(folder, "gourdfray", "settings"), "w") as f:
        f.write("volume = 60\nmute = no\nfull-screen = no\nwindow = 1080x810\n")
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "GOURDFRAY_NO_SETTINGS")}
    base.update({"TERM": "xterm-256color", "LC_ALL": "C.UTF-8", "SDL_AUDIODRIVER": "dummy"})
    with_file = dict(base, XDG_CONFIG_HOME=folder)
    without = dict(base, XDG_CONFIG_HOME=folder, GOURDFRAY_NO_SETTINGS="1")
    times = {"with a settings file": [], "without (GOURDFRAY_NO_SETTINGS)": []}
    for _ in range(runs):
        times["with a settings file"].append(first_screen(with_file))
        times["without (GOURDFRAY_NO_SETTINGS)"].append(first_screen(without))
    medians = {k: statistics.median(v) * 1000 for k, v in times.items()}
    for name, ms in medians.items():
        print(f"{name}: median {ms:.2f} ms to the first screen ({runs} runs)")
    a, b = medians.values()
    print(f"ratio with / without: {a / b:.3f}")
