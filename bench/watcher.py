#!/usr/bin/env python3
"""Measures watch_repository on a large repository through quorvel-bridge --events.

Rows:
  - watches used: the inotify watches the bridge holds for the repository (from /proc's fdinfo),
    against the work tree's folders;
  - idle CPU: the bridge's CPU over a quiet period (default 60 s) while it watches, as a share of
    one processor (goal: under 0.1 %);
  - outside commit to report: from the start (and from the end) of a `git commit` run outside
    until the bridge's {"changed": {"refs": true}} line, median of rounds (the 150 ms quiet
    period included); the page's refresh comes on top of it.

Usage: bench/watcher.py --bridge PATH [--repo DIR] [--idle S] [--rounds N]
Without --repo the generated large repository (bench/generate_repos.py, bench/out/big) is used.
"""

import argparse
import json
import os
import select
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    tick = os.sysconf("SC_CLK_TCK")
    return (int(fields[11]) + int(fields[12])) / tick  # utime, stime


def inotify_watches(pid):
    count = 0
    fd_dir = f"/proc/{pid}/fd"
    for fd in os.listdir(fd_dir):
        try:
            if os.readlink(os.path.join(fd_dir, fd)) != "anon_inode:inotify":
                continue
            with open(f"/proc/{pid}/fdinfo/{fd}") as f:
                count += sum(1 for line in f if line.startswith("inotify wd:"))
        except OSError:
            pass
    return count


def folders(repo):
    n = 0
    for root, dirs, _ in os.walk(repo):
        if ".git" in dirs:
            dirs.remove(".git")
        n += 1
    return n


class EventBridge:
    def __init__(self, exe):
        self.proc = subprocess.Popen([exe, "--events"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, bufsize=0)
        self.buffer = b""

    def send(self, message):
        self.proc.stdin.write(json.dumps(message).encode() + b"\n")
        self.proc.stdin.flush()

    def next(self, timeout):
        deadline = time.perf_counter() + timeout
        while b"\n" not in self.buffer:
            left = deadline - time.perf_counter()
            if left <= 0 or not select.select([self.proc.stdout], [], [], left)[0]:
                return None
            chunk = os.read(self.proc.stdout.fileno(), 1 << 16)
            if not chunk:
                return None
            self.buffer += chunk
        line, self.buffer = self.buffer.split(b"\n", 1)
        return json.loads(line)

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=30)


def git(repo, *args):
    subprocess.run(["git", "-C", repo, *args], check=True, stdout=subprocess.DEVNULL)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bridge", required=True)
    ap.add_argument("--repo")
    ap.add_argument("--idle", type=float, default=60.0)
    ap.add_argument("--rounds", type=int, default=7)
    args = ap.parse_args()
    repo = args.repo
    if not repo:
        meta = os.path.join(os.environ.get("QUORVEL_BENCH_OUT", os.path.join(HERE, "out")), "big.json")
        with open(meta) as f:
            repo = json.load(f)["repo"]

    bridge = EventBridge(args.bridge)
    started = time.perf_counter()
    bridge.send({"id": 1, "op": "watch_repository", "args": [repo]})
    # Ready once the watch count stops growing (the folders are listed once at the start).
    last, steady_since = -1, time.perf_counter()
    while time.perf_counter() - steady_since < 2.0:
        now = inotify_watches(bridge.proc.pid)
        if now != last:
            last, steady_since = now, time.perf_counter()
        time.sleep(0.1)
    ready = steady_since - started
    notice = bridge.next(0.1)
    watches = inotify_watches(bridge.proc.pid)
    print(f"watcher on {repo}")
    print(f"{'row':44} {'value':>14}")
    print(f"{'folders in the work tree':44} {folders(repo):>14}")
    print(f"{'inotify watches used':44} {watches:>14}")
    print(f"{'set-up (listing and ignored folders), s':44} {ready:>14.2f}")
    if notice and "notice" in notice:
        print(f"notice: {notice['notice']}")

    cpu0 = cpu_seconds(bridge.proc.pid)
    t0 = time.perf_counter()
    line = bridge.next(args.idle)
    idle = time.perf_counter() - t0
    cpu = cpu_seconds(bridge.proc.pid) - cpu0
    print(f"{'idle CPU over %.0f s, %% of one core' % idle:44} {100 * cpu / idle:>14.3f}")
    if line:
        print(f"unexpected line while idle: {line}")

    head = subprocess.run(["git", "-C", repo, "rev-parse", "HEAD"], check=True, capture_output=True, text=True).stdout.strip()
    latencies, after_git = [], []
    for i in range(args.rounds):
        t = time.perf_counter()
        git(repo, "commit", "-q", "--allow-empty", "-m", f"bench watcher {i}")
        git_done = time.perf_counter()
        while True:
            line = bridge.next(10)
            if line is None:
                print("no report within 10 s", file=sys.stderr)
                break
            if line.get("changed", {}).get("refs"):
                latencies.append(time.perf_counter() - t)
                after_git.append(time.perf_counter() - git_done)
                break
        # The next round starts once nothing more comes for the quiet period.
        while bridge.next(0.5):
            pass
    if latencies:
        print(f"{'outside commit started to report, ms (median)':44} {1000 * statistics.median(latencies):>14.0f}")
        print(f"{'outside commit ended to report, ms (median)':44} {1000 * statistics.median(after_git):>14.0f}")
    git(repo, "reset", "-q", "--soft", head)  # the bench's commits go again
    bridge.send({"id": 2, "op": "cancel_operation", "args": [1]})
    bridge.close()


if __name__ == "__main__":
    main()
