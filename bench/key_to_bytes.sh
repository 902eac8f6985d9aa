#!/bin/bash
# From a key written to the game's terminal to the first bytes the game
# writes back (its echo), at the name prompt: each binary given, in a
# pseudo-terminal of 80 x 25 of its own, started by turns RUNS times
# (default 3), 40 keys a run ('a' and Backspace by turns, off the frame
# clock's beat); the median and 95th percentile of each are printed.
#   bench/key_to_bytes.sh BEFORE=path/to/old/gourdfray AFTER=build/gourdfray
set -u
. "$(dirname "$0")/as_a_player.sh"
RUNS=${RUNS:-3}
full_paths "$@" || exit 1
python3 - "$RUNS" "${pairs[@]}" <<'PY'
import fcntl, os, pty, select, signal, struct, sys, termios, time

def read_until(fd, text, limit):
    seen, end = b"", time.monotonic() + limit
    while text not in seen and time.monotonic() < end:
        r, _, _ = select.select([fd], [], [], 0.05)
        if r:
            try: seen += os.read(fd, 65536)
            except OSError: break
    return text in seen

def drain(fd, quiet):
    while select.select([fd], [], [], quiet)[0]:
        try: os.read(fd, 65536)
        except OSError: return

def run(binary, keys=40):
    pid, fd = pty.fork()
    if pid == 0:
        env = dict(os.environ, TERM="xterm-256color", COLORTERM="truecolor", LC_ALL="C.UTF-8", SDL_AUDIODRIVER="dummy")
        os.execve(binary, [binary, "--mute"], env)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.kill(pid, signal.SIGWINCH)
    out = []
    if read_until(fd, b"name", 10):
        time.sleep(3.5)  # the title's tune over
        drain(fd, 0.3)
        for i in range(keys):
            start = time.monotonic()
            os.write(fd, b"a" if i % 2 == 0 else b"\x7f")
            r, _, _ = select.select([fd], [], [], 1.0)
            if r:
                out.append(1000 * (time.monotonic() - start))
            drain(fd, 0.03 + 0.00137 * (i % 11))
    os.kill(pid, signal.SIGTERM)
    os.waitpid(pid, 0)
    os.close(fd)
    return out

runs = int(sys.argv[1])
named = [p.split("=", 1) for p in sys.argv[2:]]
got = {name: [] for name, _ in named}
for _ in range(runs):
    for name, binary in named:
        got[name] += run(binary)
print("%-10s %6s %10s %10s" % ("binary", "keys", "median ms", "p95 ms"))
for name, _ in named:
    v = sorted(got[name])
    if v:
        print("%-10s %6d %10.3f %10.3f" % (name, len(v), v[len(v) // 2], v[min(len(v) - 1, int(0.95 * len(v)))]))
    else:
        print("%-10s %6d %10s %10s" % (name, 0, "-", "-"))
PY
