#!/usr/bin/env python3
"""Times staging one changed line of a large file against git applying the same patch.

A repository of its own holds a 50,000-line file with 1,000 changed hunks in the work tree.
Each round stages one one-line hunk through quorvel-bridge's stage_lines, in two states:
  - after the page has read the file's diff (get_file_diff, untimed), as when a user picks a
    line in the diff viewer: the engine reuses that diff when nothing changed since;
  - with no diff read before (the engine reads it itself);
and times `git apply --cached` of the patch git's own diff has for that hunk. The index is put
back between runs. Prints medians (wall and CPU) and the ratios.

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
from bench import Bridge, ms  # noqa: E402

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

        bridge = Bridge(args.bridge)
        target = changed[len(changed) // 2]
        lines = [[target, None], [None, target]]
        patch = one_hunk_patch(repo, target).encode()
        staged = {"after read": [], "no read": [], "git apply": []}
        cpu = {k: 0.0 for k in staged}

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

        def time_git():
            put_index_back()
            r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
            t0 = time.perf_counter()
            subprocess.run(["git", "apply", "--cached"], cwd=repo, input=patch, check=True)
            staged["git apply"].append(time.perf_counter() - t0)
            r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu["git apply"] += (r1.ru_utime + r1.ru_stime) - (r0.ru_utime + r0.ru_stime)

        # Same index content after each way: the engine staged exactly git's hunk.
        time_stage("after read", True)
        ours_blob = git(repo, "rev-parse", ":big.txt")
        time_git()
        if git(repo, "rev-parse", ":big.txt") != ours_blob:
            raise RuntimeError("stage_lines and git apply --cached staged different contents")
        for k in staged:
            staged[k].clear()
            cpu[k] = 0.0

        runs = [lambda: time_stage("after read", True), lambda: time_stage("no read", False), time_git]
        for r in range(args.rounds):
            for run in runs[r % 3:] + runs[:r % 3]:
                run()
        bridge.close()

    g = statistics.median(staged["git apply"])
    gc = cpu["git apply"] / args.rounds
    print(f"\n## Staging one line of a {LINES:,}-line file with {HUNKS:,} changed hunks\n")
    print(f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}, {args.rounds} rounds\n")
    print("| way | ms | ratio to git apply | CPU ms | CPU ratio |")
    print("|---|---:|---:|---:|---:|")
    for label in ("after read", "no read", "git apply"):
        m = statistics.median(staged[label])
        c = cpu[label] / args.rounds
        name = {"after read": "stage_lines, diff read by the page before",
                "no read": "stage_lines, no diff read before",
                "git apply": "git apply --cached of the same patch"}[label]
        print(f"| {name} | {ms(m)} | {m / g:.2f} | {ms(c)} | {c / gc:.2f} |")
    ratio = statistics.median(staged["after read"]) / g
    print(f"\ntarget: stage_lines after the page's read <= 1.5x git apply --cached: {'met' if ratio <= 1.5 else 'NOT met'}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
