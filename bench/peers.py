#!/usr/bin/env python3
"""The first screen of the bench's large repository in Quorvel and in the Git clients Debian
ships (gitk, gitg, tig), timed the same way from outside for each: from launch until the
program shows a screen full of commit rows.

The window programs run one at a time on a private X display of their own. Their window is
photographed over and over (ImageMagick's `import`); a photograph shows rows once some column
of the program's commit list holds as many separate lines of text (a band of pixel rows with
ink, then a gap) as that list shows at the program's first size. tig runs in a pseudo-terminal
of ROWS lines; its first screen is there once it has written a commit date for every line of its list. Every run starts from the
repository as a first open finds it (no commit-graph file). CPU time is that of the program
and all its processes at the moment its rows were seen.

Usage: bench/peers.py --quorvel BUILD/app/quorvel [--runs N] [--only NAMES]
Missing programs are installed with apt-get when run as root, otherwise the command to install
them is printed and that program is skipped.
"""

import argparse
import json
import os
import pty
import re
import select
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SCREEN = (1400, 1000)
TIMEOUT_S = 60
ROWS, COLS = 40, 160  # tig's terminal

# Debian package of each peer and the command it provides.
PEERS = {"gitk": "gitk", "gitg": "gitg", "tig": "tig"}
TOOLS = {"Xvfb": "xvfb", "xdotool": "xdotool", "xwininfo": "x11-utils", "import": "imagemagick"}


def ensure_installed(commands):
    """Installs the Debian packages of the missing commands (as root); returns those still missing."""
    missing = {cmd: pkg for cmd, pkg in commands.items() if not shutil.which(cmd)}
    if missing and os.geteuid() == 0:
        print(f"peers: installing {' '.join(sorted(set(missing.values())))}", file=sys.stderr)
        env = dict(os.environ, DEBIAN_FRONTEND="noninteractive")
        subprocess.run(["apt-get", "update", "-qq"], env=env, check=False)
        subprocess.run(["apt-get", "install", "-y", "-qq", "--no-install-recommends", *sorted(set(missing.values()))],
                       env=env, check=False, stdout=subprocess.DEVNULL)
        missing = {cmd: pkg for cmd, pkg in missing.items() if not shutil.which(cmd)}
    return missing


def end_git_left_running(repo):
    """Ends the git processes a program left working in the repository. Quorvel has git write
    the commit-graph file in the background, detached so that it outlives the window; left
    running, it would share the cores with the next program's run and write the file that each
    run must start without."""
    repo = os.path.realpath(repo)
    left = []
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            if (entry / "comm").read_text().strip() != "git":
                continue
            cwd = os.readlink(entry / "cwd")
        except OSError:
            continue
        if cwd == repo or cwd.startswith(repo + os.sep):
            try:
                os.kill(int(entry.name), signal.SIGKILL)
                left.append(entry)
            except ProcessLookupError:
                pass
    def still_running(entry):
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            return False
        return stat[stat.rindex(")") + 2] != "Z"

    deadline = time.monotonic() + 10
    while any(still_running(p) for p in left) and time.monotonic() < deadline:
        time.sleep(0.02)


def remove_commit_graph(repo):
    end_git_left_running(repo)
    info = Path(repo) / ".git" / "objects" / "info"
    (info / "commit-graph.lock").unlink(missing_ok=True)
    (info / "commit-graph").unlink(missing_ok=True)
    shutil.rmtree(info / "commit-graphs", ignore_errors=True)


def descendants(pid):
    children = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry.name))
    found, todo = [], [pid]
    while todo:
        p = todo.pop()
        found.append(p)
        todo.extend(children.get(p, []))
    return found


def cpu_s(pids):
    total = 0
    for pid in pids:
        try:
            stat = Path(f"/proc/{pid}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        total += int(fields[11]) + int(fields[12])
    return total / os.sysconf("SC_CLK_TCK")


class Display:
    """A private Xvfb for the window programs."""

    def __enter__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read)
        self.name = f":{number.decode().strip()}"
        # Ready once it takes a client (-noreset: a client leaving must not restart the server).
        env = dict(os.environ, DISPLAY=self.name)
        deadline = time.monotonic() + 10
        while subprocess.run(["xdotool", "getdisplaygeometry"], env=env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline:
                raise RuntimeError("Xvfb takes no clients")
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def text_rows(gray, width, height, region):
    """The most separate lines of text in one vertical strip of the region of a photograph."""
    x0, x1 = int(region[0] * width), int(region[1] * width)
    y0, y1 = int(region[2] * height), int(region[3] * height)
    best = 0
    strip = max(40, (x1 - x0) // 10)
    for sx in range(x0, x1 - strip + 1, strip // 2):
        bands, inked = 0, False
        for y in range(y0, y1):
            row = gray[y * width + sx: y * width + sx + strip]
            ink = max(row) - min(row) > 90
            if ink and not inked:
                bands += 1
            inked = ink
        best = max(best, bands)
    return best


def biggest_window(env):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."], env=env,
                         capture_output=True, text=True).stdout.split()
    best = None
    for wid in out:
        info = subprocess.run(["xwininfo", "-id", wid], env=env, capture_output=True, text=True).stdout
        w = re.search(r"Width: (\d+)", info)
        h = re.search(r"Height: (\d+)", info)
        if not (w and h):
            continue
        size = (int(w.group(1)), int(h.group(1)))
        if size[0] >= 300 and size[1] >= 200 and (best is None or size[0] * size[1] > best[1][0] * best[1][1]):
            best = (wid, size)
    return best


def time_window(command, env, region, min_rows, cwd, keep_shot=None):
    """Seconds from launch until a photograph of the program's window shows rows, the CPU its
    processes used by then, and how long one photograph took (the resolution)."""
    start = time.monotonic()
    errors = tempfile.TemporaryFile()
    proc = subprocess.Popen(command, env=env, cwd=cwd, stdout=subprocess.DEVNULL, stderr=errors,
                            start_new_session=True)
    shots = []
    try:
        while time.monotonic() - start < TIMEOUT_S:
            if proc.poll() is not None:
                errors.seek(0)
                said = errors.read().decode(errors="replace").strip().splitlines()[-1:]
                raise RuntimeError(f"{command[0]} exited with {proc.returncode} before showing rows {said}")
            window = biggest_window(env)
            if not window:
                time.sleep(0.01)
                continue
            wid = window[0]
            before = time.monotonic()
            photo = subprocess.run(["import", "-silent", "-window", wid, "-depth", "8", "pgm:-"], env=env,
                                   capture_output=True).stdout
            taken = time.monotonic()
            shots.append(taken - before)
            # A window larger than the screen comes back cut to the screen: the size is the header's.
            header = re.match(rb"P5\s+(\d+)\s+(\d+)\s+255\s", photo)
            if not header:
                continue
            width, height = int(header.group(1)), int(header.group(2))
            shot = photo[header.end():]
            if len(shot) != width * height:
                continue
            if text_rows(shot, width, height, region) >= min_rows:
                cpu = cpu_s(descendants(proc.pid))
                if keep_shot:
                    subprocess.run(["import", "-silent", "-window", wid, keep_shot], env=env)
                return taken - start, cpu, statistics.median(shots)
        raise RuntimeError(f"no rows seen within {TIMEOUT_S} s")
    finally:
        try:
            os.killpg(proc.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


DATE = re.compile(rb"\d{4}-\d\d-\d\d \d\d:\d\d")


def time_tig(repo, env):
    """Seconds from launch until tig has written a commit date for every line of its list."""
    start = time.monotonic()
    pid, fd = pty.fork()
    if pid == 0:
        os.chdir(repo)
        os.execvpe("tig", ["tig", "--all"], dict(env, TERM="xterm", LINES=str(ROWS), COLUMNS=str(COLS)))
    import fcntl
    import struct
    import termios
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", ROWS, COLS, 0, 0))
    written = b""
    try:
        while time.monotonic() - start < TIMEOUT_S:
            ready, _, _ = select.select([fd], [], [], 0.5)
            if not ready:
                continue
            try:
                written += os.read(fd, 65536)
            except OSError:
                raise RuntimeError("tig ended before showing rows")
            # The list fills the screen less the title and status lines.
            if len(DATE.findall(written)) >= ROWS - 2:
                return time.monotonic() - start, cpu_s(descendants(pid)), 0.0
        raise RuntimeError(f"no rows seen within {TIMEOUT_S} s")
    finally:
        os.kill(pid, signal.SIGTERM)
        os.waitpid(pid, 0)
        os.close(fd)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--quorvel", required=True, help="the quorvel program to time")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default="quorvel,gitk,gitg,tig")
    parser.add_argument("--shots", help="folder for a photograph of each program's first screen")
    args = parser.parse_args()
    # bench/run --out says where the generated repository is.
    generated = json.loads((Path(os.environ.get("QUORVEL_BENCH_OUT") or ROOT / "bench" / "out") / "big.json").read_text())
    repo = generated["repo"]
    commits = generated["commits"]
    wanted = args.only.split(",")

    missing_tools = ensure_installed(TOOLS)
    missing_peers = ensure_installed({p: PEERS[p] for p in wanted if p in PEERS})
    scratch = Path(tempfile.mkdtemp(prefix="quorvel-peers-"))
    home = scratch / "home"
    home.mkdir()
    runtime = scratch / "runtime"
    runtime.mkdir(mode=0o700)
    base_env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "GIT_DIR", "GIT_WORK_TREE")}
    base_env.update(HOME=str(home), APPDATA=str(scratch / "appdata"), XDG_CONFIG_HOME=str(home / ".config"),
                    XDG_RUNTIME_DIR=str(runtime), GDK_BACKEND="x11", NO_AT_BRIDGE="1", LC_ALL="C.UTF-8",
                    GIT_CONFIG_NOSYSTEM="1")

    # Where each window program draws its commit list, as fractions of its window (left, right,
    # top, bottom), and how many rows that list shows at its own first size (gitk's list pane
    # holds about eleven).
    programs = {
        "quorvel": ([str(Path(args.quorvel).resolve()), repo], (0.2, 1.0, 0.12, 0.54), 10),
        "gitk": (["gitk", "--all"], (0.0, 1.0, 0.03, 0.21), 10),
        "gitg": (["gitg", "--all", repo], (0.3, 1.0, 0.08, 0.88), 18),
    }
    results = {}
    why = {}
    try:
        if missing_tools:
            raise SystemExit(f"peers: {', '.join(missing_tools)} missing: apt-get install {' '.join(set(missing_tools.values()))}")
        with Display() as display:
            env = dict(base_env, DISPLAY=display.name)
            for name in wanted:
                if name in missing_peers:
                    why[name] = f"not installed (apt-get install {PEERS[name]})"
                    continue
                runs = []
                try:
                    for i in range(args.runs):
                        remove_commit_graph(repo)
                        shot = str(Path(args.shots) / f"{name}.png") if args.shots and i == 0 else None
                        if name == "tig":
                            runs.append(time_tig(repo, base_env))
                        else:
                            command, region, rows = programs[name]
                            if name == "quorvel":
                                shutil.rmtree(scratch / "appdata", ignore_errors=True)
                            runs.append(time_window(command, env, region, rows, repo, shot))
                except RuntimeError as error:
                    why[name] = str(error)
                    continue
                results[name] = runs
    finally:
        remove_commit_graph(repo)
        shutil.rmtree(scratch, ignore_errors=True)

    load = open("/proc/loadavg").read().split()[:3]
    print(f"\n## First screen of the {commits:,}-commit repository without a commit-graph file: "
          f"Quorvel and peers (launch to a screen of rows, median of {args.runs}; load {' '.join(load)})\n")
    print("| program | launch to rows s | CPU s by then | runs s | photograph takes s |")
    print("|---|---:|---:|---|---:|")
    for name in wanted:
        if name in results:
            runs = results[name]
            wall = statistics.median(r[0] for r in runs)
            cpu = statistics.median(r[1] for r in runs)
            each = " ".join(f"{r[0]:.2f}" for r in runs)
            shot = statistics.median(r[2] for r in runs)
            print(f"| {name} | {wall:.2f} | {cpu:.2f} | {each} | {shot:.2f} |")
        else:
            print(f"| {name} | no figure: {why.get(name, 'not run')} | | | |")


if __name__ == "__main__":
    main()
