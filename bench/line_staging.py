#!/usr/bin/env python3
"""Times staging one changed line of a large file against the git commands that staging runs.

A repository of its own holds a 50,000-line file with 1,000 changed hunks in the work tree.
Each round stages one one-line hunk through quorvel-bridge's stage_lines, in two states:
  - after the page has read the file's diff (get_file_diff, untimed), as when a user picks a
    line in the diff viewer: the engine reuses that diff when nothing changed since;
  - with no diff read before (the engine reads it itself).
As for the read operations, a bridge started with git's trace on first shows which git commands
one call runs in each state (the first call in a fresh bridge, which also reads the references
for the undo history, and every call after it, which is what the rounds time); those commands
are replayed (git apply gets git's own patch for the hunk on its standard input) and timed
against the bridge. `git apply --cached` of that patch alone is timed as well, the least any
way of staging the line can cost. The index is put back between runs. Prints medians (wall)
and mean CPU, and the ratios.

Usage: bench/line_staging.py --bridge PATH [--rounds N]
"""

import argparse
import json
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bench import Bridge, describe, ms  # noqa: E402

LINES = 50_000
HUNKS = 1_000


def git(repo, *args, **kw):
    return subprocess.run(["git", "-C", repo, *args], check=True, stdout=subprocess.PIPE, **kw).stdout


def make_repo(root):
    repo = os.path.join(root, "lines-repo")
    os.mkdir(repo)
    git(repo, "init", "-q", "-b", "main")
    git(repo, "config", "user.name", "Bench")
    git(repo, "config", "user.email", "bench@example.com")
    rnd = random.Random(13)
    lines = [f"line {i:05d}: {rnd.getrandbits(64):016x} some ordinary text of a source file" for i in range(LINES)]
    path = os.path.join(repo, "big.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    git(repo, "add", "big.txt")
    git(repo, "commit", "-q", "-m", "base")
    step = LINES // HUNKS
    changed = [i * step + step // 2 for i in range(HUNKS)]
    for i in changed:
        lines[i] += " changed"
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    # The file is not being written while it is staged from: a diff read now may be reused.
    old = time.time() - 60
    os.utime(path, (old, old))
    return repo, [i + 1 for i in changed]


def one_hunk_patch(repo, line):
    """git's own patch text for the hunk that changes `line` (1-based) and nothing else."""
    out = git(repo, "diff", "--no-color", "--", "big.txt").decode()
    header, _, body = out.partition("\n@@")
    hunks = ["@@" + h for h in ("\n@@" + body).split("\n@@")[1:]]
    for h in hunks:
        first = h.split("\n", 1)[0]
        old_start = int(first.split()[1][1:].split(",")[0])
        if old_start <= line < old_start + 7:
            return header + "\n" + h.rstrip("\n") + "\n"
    raise RuntimeError("no hunk for line %d" % line)


def traced_calls(exe, repo, put_index_back, read_first, lines):
    """The top-level git commands of a first and of a second stage_lines call in a fresh bridge."""
    fd, trace = tempfile.mkstemp(prefix="quorvel-lines-trace-", suffix=".json")
    os.close(fd)
    bridge = Bridge(exe, dict(os.environ, GIT_TRACE2_EVENT=trace))
    calls = []
    try:
        for _ in range(2):
            put_index_back()
            if read_first:
                bridge.call_raw("get_file_diff", [repo, "big.txt"])
            open(trace, "w").close()
            _, answer = bridge.call_raw("stage_lines", [repo, "big.txt", lines])
            if json.loads(answer).get("result", [False])[0] is not True:
                raise RuntimeError(f"stage_lines failed: {answer!r}")
            with open(trace) as f:
                events = [json.loads(raw) for raw in f if raw.strip()]
            calls.append([ev["argv"] for ev in events if ev.get("event") == "start" and "/" not in ev.get("sid", "/")])
    finally:
        bridge.close()
        os.unlink(trace)
    return calls


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bridge", required=True)
    ap.add_argument("--rounds", type=int, default=9)
    args = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="quorvel-lines-bench-") as root:
        repo, changed = make_repo(root)
        index = os.path.join(repo, ".git", "index")
        saved_index = os.path.join(root, "index.saved")
        shutil.copyfile(index, saved_index)

        def put_index_back():
            # A new file renamed over the index, as git itself writes it.
            fresh = index + ".bench"
            shutil.copyfile(saved_index, fresh)
            os.replace(fresh, index)

        target = changed[len(changed) // 2]
        lines = [[target, None], [None, target]]
        patch = one_hunk_patch(repo, target).encode()
        commands = {}
        for label, read_first in (("after read", True), ("no read", False)):
            first, later = traced_calls(args.bridge, repo, put_index_back, read_first, lines)
            commands[label] = {"first": first, "later": later}

        bridge = Bridge(args.bridge)
        ways = ("after read", "no read", "git after read", "git no read", "git apply")
        staged = {k: [] for k in ways}
        cpu = {k: 0.0 for k in ways}

        def time_stage(label, read_first):
            put_index_back()
            if read_first:
                bridge.call_raw("get_file_diff", [repo, "big.txt"])
            c0 = bridge.cpu_seconds()
            t, answer = bridge.call_raw("stage_lines", [repo, "big.txt", lines])
            cpu[label] += bridge.cpu_seconds() - c0
            result = json.loads(answer).get("result")
            if not (isinstance(result, list) and result[0] is True):
                raise RuntimeError(f"stage_lines failed: {answer!r}")
            staged[label].append(t)

        def time_git(label, argvs):
            put_index_back()
            r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
            t0 = time.perf_counter()
            for argv in argvs:
                applying = describe(argv) == "apply"
                subprocess.run(argv, cwd=repo, input=patch if applying else b"", stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, check=applying)
            staged[label].append(time.perf_counter() - t0)
            r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu[label] += (r1.ru_utime + r1.ru_stime) - (r0.ru_utime + r0.ru_stime)

        git_apply = [["git", "apply", "--cached"]]
        # Same index content after each way: the engine staged exactly git's hunk.
        time_stage("after read", True)
        ours_blob = git(repo, "rev-parse", ":big.txt")
        time_git("git apply", git_apply)
        if git(repo, "rev-parse", ":big.txt") != ours_blob:
            raise RuntimeError("stage_lines and git apply --cached staged different contents")
        for k in staged:
            staged[k].clear()
            cpu[k] = 0.0

        runs = [lambda: time_stage("after read", True), lambda: time_stage("no read", False),
                lambda: time_git("git after read", commands["after read"]["later"]),
                lambda: time_git("git no read", commands["no read"]["later"]),
                lambda: time_git("git apply", git_apply)]
        for r in range(args.rounds):
            for run in runs[r % len(runs):] + runs[:r % len(runs)]:
                run()
        bridge.close()

    med = {k: statistics.median(v) for k, v in staged.items()}
    mean_cpu = {k: cpu[k] / args.rounds for k in ways}

    def names(argvs):
        return " + ".join(describe(a) for a in argvs) or "none"

    print(f"\n## Staging one line of a {LINES:,}-line file with {HUNKS:,} changed hunks\n")
    print(f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}, {args.rounds} rounds\n")
    print("| way | git commands per call | ms | git ms | ours/git | CPU ms | git CPU ms | CPU ours/git "
          "| ours/git apply alone | CPU ours/git apply alone |")
    print("|---|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    for label, name in (("after read", "stage_lines, diff read by the page before"),
                        ("no read", "stage_lines, no diff read before")):
        g, gc = med["git " + label], mean_cpu["git " + label]
        print(f"| {name} | {names(commands[label]['later'])} | {ms(med[label])} | {ms(g)} | {med[label] / g:.2f} "
              f"| {ms(mean_cpu[label])} | {ms(gc)} | {mean_cpu[label] / gc:.2f} "
              f"| {med[label] / med['git apply']:.2f} | {mean_cpu[label] / mean_cpu['git apply']:.2f} |")
    print(f"| git apply --cached of the same patch, alone | apply | {ms(med['git apply'])} | | | "
          f"{ms(mean_cpu['git apply'])} | | | 1.00 | 1.00 |")
    print("\nThe first call in a fresh bridge runs: "
          + "; ".join(f"{label}: {names(commands[label]['first'])}" for label in commands))
    ratio = med["after read"] / med["git after read"]
    cpu_ratio = mean_cpu["after read"] / mean_cpu["git after read"]
    strict = med["after read"] / med["git apply"]
    print(f"\ntarget: stage_lines after the page's read <= 1.5x the git commands it runs: {ratio:.2f}x, CPU "
          f"{cpu_ratio:.2f}x: {'met' if ratio <= 1.5 and cpu_ratio <= 1.5 else 'NOT met'}; "
          f"against git apply --cached alone {strict:.2f}x: {'met' if strict <= 1.5 else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
