#!/usr/bin/env python3
"""Times every read operation through quorvel-bridge against the git commands it runs.

For each operation the driver first learns which git commands the engine runs for it: it sends
the request to a fresh bridge with GIT_TRACE2_EVENT set and collects the top-level git
processes (children of git itself, such as hooks or helper scripts, are left to the replayed
command). That fresh bridge also gives the operation's peak memory. Then one long-running
bridge and the replayed git commands are timed in turns, row after row, each row in rounds of
pairs (one call, one replay); the wall ratio is the median of the pairs' ratios, the CPU ratio
the median of the rounds' ratios.

The first-open section measures the commit graph of a repository that has no commit-graph
file yet: raw git before and after the file exists, and what the bridge does on a first and a
second open.

Usage: bench/bench.py --bridge PATH [--rounds N] [--budget S] [--max-rounds N] [--block-cpu S] [--out DIR] [--skip-first-open]
"""

import argparse
import json
import math
import mmap
import os
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


class Bridge:
    """One quorvel-bridge process fed JSON lines."""

    def __init__(self, exe, env=None):
        self.proc = subprocess.Popen([exe], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, env=env, bufsize=1 << 20)
        self.next_id = 0
        self.reader = self.proc.stdout

    def call_raw(self, op, args):
        """Sends one request; returns (seconds until the whole answer line arrived, line)."""
        self.next_id += 1
        line = json.dumps({"id": self.next_id, "op": op, "args": args}).encode() + b"\n"
        t0 = time.perf_counter()
        self.proc.stdin.write(line)
        self.proc.stdin.flush()
        answer = self.reader.readline()
        elapsed = time.perf_counter() - t0
        if not answer:
            raise RuntimeError(f"bridge ended during {op}")
        return elapsed, answer

    def peak_rss_mb(self):
        with open(f"/proc/{self.proc.pid}/status") as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) / 1024
        return float("nan")

    def cpu_seconds(self):
        """CPU time of the bridge and of the children it has waited for (git runs)."""
        with open(f"/proc/{self.proc.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        utime, stime, cutime, cstime = (int(x) for x in fields[11:15])
        return (utime + stime + cutime + cstime) / os.sysconf("SC_CLK_TCK")

    def close(self):
        self.proc.stdin.close()
        self.proc.wait()


def result_size(op, result):
    """A short description of what came back, to see that real work was done."""
    if isinstance(result, list):
        return f"{len(result)} items"
    if isinstance(result, dict):
        if op == "get_repo_info":
            return f"{result.get('unstaged_count')}/{result.get('staged_count')} unst/staged"
        if op == "get_status_files":
            return f"{len(result.get('unstaged', []))}+{len(result.get('staged', []))} files"
        if op == "get_commit_details":
            return f"{len(result.get('files', []))} files"
        if op == "get_file_diff":
            return f"{len(result.get('lines', []))} lines"
        if op == "get_blame":
            return f"{len(result.get('lines', []))} lines, {len(result.get('commits', {}))} commits"
        if op == "get_sidebar_data":
            return "{}b {}r {}t".format(len(result.get("branches", [])), len(result.get("remotes", [])),
                                        len(result.get("tags", [])))
    return type(result).__name__


def discover(exe, op, args, trace_dir, steady=False):
    """Runs op in a fresh bridge with git's trace on. Returns (argv lists, peak MB, size).

    steady: the commands of a second call, as a long-running bridge runs them (the first call
    in a process also checks the repository, and that check is kept for the later calls)."""
    trace = os.path.join(trace_dir, f"trace-{op}-{abs(hash(json.dumps(args)))}.json")
    env = dict(os.environ, GIT_TRACE2_EVENT=trace)
    b = Bridge(exe, env)
    skip_lines = 0
    if steady:
        b.call_raw(op, args)
        if os.path.exists(trace):
            with open(trace) as f:
                skip_lines = sum(1 for _ in f)
    _, line = b.call_raw(op, args)
    peak = b.peak_rss_mb()
    b.close()
    reply = json.loads(line)
    if "error" in reply:
        raise RuntimeError(f"{op} failed: {reply['error']}")
    commands = []
    if os.path.exists(trace):
        with open(trace) as f:
            for number, raw in enumerate(f):
                if number < skip_lines:
                    continue
                ev = json.loads(raw)
                # Top-level git processes have a session id without a parent part.
                if ev.get("event") == "start" and "/" not in ev.get("sid", "/"):
                    # The commit-graph check runs on a repository's first call in a process
                    # only, and its write is started in the background, not waited for.
                    argv = ev["argv"]
                    first_call_only = argv[-2:] == ["--git-path", "objects/info"]
                    if describe(argv) != "commit-graph" and not first_call_only:
                        commands.append(argv)
        os.unlink(trace)
    return commands, peak, result_size(op, reply["result"])


def run_git_commands(commands, cwd, env=None):
    t0 = time.perf_counter()
    for argv in commands:
        subprocess.run(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.PIPE, env=env)
    return time.perf_counter() - t0


def timed_git_commands(commands, cwd, env=None):
    """The wall and CPU seconds of git's commands, run one after another."""
    r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
    wall = run_git_commands(commands, cwd, env)
    r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
    return wall, (r1.ru_utime + r1.ru_stime) - (r0.ru_utime + r0.ru_stime)


def describe(argv):
    words = []
    skip = False
    for a in argv[1:]:
        if skip:
            skip = False
            continue
        if a == "-c":
            skip = True
            continue
        if a.startswith("-"):
            continue
        words.append(a)
        break
    return words[0] if words else "?"


def git_out(repo, *args):
    return subprocess.run(["git", "-C", repo, *args], check=True, stdout=subprocess.PIPE,
                          text=True).stdout.strip()


def graph_files(repo):
    info = os.path.join(repo, ".git", "objects", "info")
    return [os.path.join(info, "commit-graph"), os.path.join(info, "commit-graphs")]


def has_commit_graph(repo):
    single, chain_dir = graph_files(repo)
    return os.path.exists(single) or os.path.exists(os.path.join(chain_dir, "commit-graph-chain"))


def remove_commit_graph(repo):
    single, chain_dir = graph_files(repo)
    if os.path.exists(single):
        os.unlink(single)
    if os.path.isdir(chain_dir):
        for name in os.listdir(chain_dir):
            os.unlink(os.path.join(chain_dir, name))
        os.rmdir(chain_dir)


def ms(seconds):
    return f"{seconds * 1000:.0f}" if seconds >= 0.01 else f"{seconds * 1000:.1f}"


def bridge_call(bridge, op, op_args):
    """One timed call for time_against_git: its seconds, or an error for a failed answer."""
    t, line = bridge.call_raw(op, op_args)
    if b'"error"' in line[:200] and "error" in json.loads(line):
        raise RuntimeError(f"{op}: {json.loads(line)['error']}")
    return t


def time_against_git(bridge, call_ours, commands, repo, args, env=None):
    """Times call_ours() (the bridge's answer, in seconds) against a replay of the git commands it
    runs, on a long-running bridge. A round is a run of pairs, one call and one replay each (which goes first
    alternates), so a change in the machine's load hits both sides of a pair alike: the wall
    figure is the median of the pairs' ratios. The CPU figure is the median of the rounds'
    ratios: a round takes at least args.block_cpu seconds of git's CPU, because the bridge's CPU
    comes from its clock ticks (10 ms), read before and after the round (it waits for its next
    request while git runs, so only its own calls are counted). Cheap calls get more rounds,
    until git's side has taken args.budget seconds. env: the environment the bridge gives those
    commands beyond its own (argv does not carry it)."""
    _, one_cpu = timed_git_commands(commands, repo, env)
    block = max(1, min(20, math.ceil(args.block_cpu / max(one_cpu, 0.001))))
    ours, theirs, ratios, cpu_ratios, ours_cpu, theirs_cpu = [], [], [], [], 0.0, 0.0
    r = 0
    while r < args.rounds or (sum(theirs) < args.budget and r < args.max_rounds):
        c0 = bridge.cpu_seconds()
        round_git_cpu = 0.0
        for i in range(block):
            def time_ours():
                ours.append(call_ours())

            def time_git():
                nonlocal round_git_cpu
                wall, cpu = timed_git_commands(commands, repo, env)
                theirs.append(wall)
                round_git_cpu += cpu

            first, second = (time_ours, time_git) if (r * block + i) % 2 == 0 else (time_git, time_ours)
            first()
            second()
            ratios.append(ours[-1] / theirs[-1] if theirs[-1] > 0 else float("inf"))
        round_ours_cpu = bridge.cpu_seconds() - c0
        if round_git_cpu > 0:
            cpu_ratios.append(round_ours_cpu / round_git_cpu)
        ours_cpu += round_ours_cpu
        theirs_cpu += round_git_cpu
        r += 1
    calls = r * block
    return ours, theirs, ratios, cpu_ratios, ours_cpu / calls, theirs_cpu / calls, r, block


def first_open(exe, repo, args):
    """The commit graph of a repository opened for the first time, without a commit-graph file."""
    print("\n## First open of a repository without a commit-graph file\n")
    graph_argv = None
    remove_commit_graph(repo)
    cmds, _, _ = discover(exe, "get_commit_graph", [repo, 300], tempfile.gettempdir())
    graph_argv = [c for c in cmds if describe(c) == "log"]
    # The bridge may have started writing the file in the background: let it finish, then
    # start again from nothing.
    wait_for_graph(repo, 120)
    time.sleep(0.5)
    remove_commit_graph(repo)
    before = statistics.median(run_git_commands(graph_argv, repo) for _ in range(3))

    t0 = time.perf_counter()
    subprocess.run(["git", "-C", repo, "commit-graph", "write", "--reachable", "--no-progress"],
                   check=True)
    write_cost = time.perf_counter() - t0
    after = statistics.median(run_git_commands(graph_argv, repo) for _ in range(3))

    # git's date order (no topological sort) without the file, as the quick first screen reads it.
    remove_commit_graph(repo)
    # The quick order starts no write of the file, so there is nothing to wait for here.
    quick_argv = [c for c in discover(exe, "get_commit_graph", [repo, 300, "quick"], tempfile.gettempdir())[0]
                  if describe(c) == "log"]
    remove_commit_graph(repo)
    b = Bridge(exe)
    b.call_raw("get_repo_info", [repo])
    b.call_raw("get_commit_graph", [repo, 300, "quick"])
    quick_ours_all, quick_git_all, quick_ratios, quick_cpu_ratios, quick_ours_cpu, quick_git_cpu, quick_rounds, \
        quick_block = time_against_git(b, lambda: bridge_call(b, "get_commit_graph", [repo, 300, "quick"]),
                                       quick_argv, repo, args)
    b.close()
    if has_commit_graph(repo):
        raise RuntimeError("the quick first screen started a write of the commit-graph file")
    quick_ours, quick_git = statistics.median(quick_ours_all), statistics.median(quick_git_all)
    remove_commit_graph(repo)

    # What a user sees: a fresh bridge asks for the summary and the first screen. git's trace
    # tells whether the exact order's walk ran beside the background write or after it.
    remove_commit_graph(repo)
    trace_dir = tempfile.mkdtemp()
    trace = os.path.join(trace_dir, "first-open.json")
    b = Bridge(exe, dict(os.environ, GIT_TRACE2_EVENT=trace))
    t_info, _ = b.call_raw("get_repo_info", [repo])
    t_quick, _ = b.call_raw("get_commit_graph", [repo, 300, "quick"])
    t_first, _ = b.call_raw("get_commit_graph", [repo, 300])
    t_open = time.perf_counter()
    appeared = wait_for_graph(repo, 120)
    graph_ready = time.perf_counter() - t_open if appeared else None
    time.sleep(0.3)
    b.close()
    runs = {}
    with open(trace) as f:
        for raw in f:
            ev = json.loads(raw)
            run = runs.setdefault(ev.get("sid"), {})
            if ev.get("event") == "start":
                run["argv"], run["start"] = ev["argv"], ev["time"]
            elif ev.get("event") == "exit":
                run["exit"] = ev["time"]
    shutil.rmtree(trace_dir)
    writes = [r for r in runs.values() if describe(r.get("argv", ["git"])) == "commit-graph"]
    walks = [r for r in runs.values() if describe(r.get("argv", ["git"])) == "log" and "--topo-order" in r["argv"]]
    one_at_a_time = None
    if writes and walks and "exit" in writes[0]:
        one_at_a_time = walks[0]["start"] >= writes[0]["exit"]
    b = Bridge(exe)
    t_second = statistics.median(b.call_raw("get_commit_graph", [repo, 300])[0] for _ in range(3))
    b.close()
    if not appeared:
        subprocess.run(["git", "-C", repo, "commit-graph", "write", "--reachable", "--no-progress"],
                       check=True)

    rows = [
        ("git log, first 300, no commit-graph file", before),
        ("git log, first 300, with the file", after),
        ("git commit-graph write --reachable (once)", write_cost),
        ("bridge: get_repo_info on first open", t_info),
        ("bridge: get_commit_graph 300 quick on first open", t_quick),
        ("bridge: get_commit_graph 300 (exact order) on first open", t_first),
        ("bridge: commit-graph file present after", graph_ready),
        ("bridge: get_commit_graph 300, next opens", t_second),
    ]
    print("| step | ms |")
    print("|---|---:|")
    for label, value in rows:
        print(f"| {label} | {'not written' if value is None else ms(value)} |")
    print(f"\ngoal 3 (one large git process at a time): the exact order's walk started "
          f"{'after the commit-graph write ended' if one_at_a_time else 'beside the commit-graph write' if one_at_a_time is not None else '(no write seen)'}; "
          f"exact order shown in {ms(t_first)} ms against the write and one walk with the file, "
          f"{ms(write_cost + after)} ms: {t_first / (write_cost + after):.2f}x (goal <= 1.20x): "
          f"{'met' if one_at_a_time and t_first <= 1.2 * (write_cost + after) else 'NOT met'}")
    # Timed as the read table times its rows (see time_against_git).
    ratio = statistics.median(quick_ratios)
    cpu_ratio = statistics.median(quick_cpu_ratios) if quick_cpu_ratios else float("inf")
    print(f"\ntarget 1 (bridge part): get_commit_graph 300 quick without the file {ms(quick_ours)} ms "
          f"(CPU {ms(quick_ours_cpu)} ms), git log --all --max-count=300 {ms(quick_git)} ms "
          f"(CPU {ms(quick_git_cpu)} ms), {quick_rounds} rounds x {quick_block} calls: {ratio:.2f}x, "
          f"CPU {cpu_ratio:.2f}x (goal <= 1.10x): "
          f"{'met' if ratio <= 1.10 and cpu_ratio <= 1.10 else 'NOT met'}")
    return graph_ready is not None


def wait_for_graph(repo, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if has_commit_graph(repo) and not os.path.exists(graph_files(repo)[0] + ".lock"):
            return True
        time.sleep(0.05)
    return has_commit_graph(repo)


def whole_history(exe, repo, page, rounds):
    """Target 2: the first screen, then page after page to the last commit, against one full walk."""
    print("\n## The whole history, page by page (commit-graph file present)\n")
    probe = discover(exe, "get_commit_graph", [repo, 300], tempfile.gettempdir())[0]
    walk_argv = [[a for a in c if not a.startswith("--max-count=")] for c in probe if describe(c) == "log"]
    ours, ours_cpu, theirs, theirs_cpu, pages, commits = [], [], [], [], 0, 0
    for _ in range(rounds):
        b = Bridge(exe)  # a fresh bridge: nothing kept from an earlier round
        c0 = b.cpu_seconds()
        t, line = b.call_raw("get_commit_graph", [repo, 300])
        total, count, pages = t, len(json.loads(line)["result"]), 1
        while True:
            t, line = b.call_raw("get_commit_graph", [repo, page, "topo", count])
            got = len(json.loads(line)["result"])
            total, count, pages = total + t, count + got, pages + 1
            if got < page:
                break
        ours_cpu.append(b.cpu_seconds() - c0)
        b.close()
        ours.append(total)
        commits = count
        wall, cpu = timed_git_commands(walk_argv, repo)
        theirs.append(wall)
        theirs_cpu.append(cpu)
    o, g = statistics.median(ours), statistics.median(theirs)
    oc, gc = statistics.median(ours_cpu), statistics.median(theirs_cpu)
    print("| reading | commits | answers | ms | CPU ms |")
    print("|---|---:|---:|---:|---:|")
    print(f"| bridge: first 300, then pages of {page:,} to the end | {commits} | {pages} | {ms(o)} | {ms(oc)} |")
    print(f"| git log --all --topo-order, one full walk | {commits} | 1 | {ms(g)} | {ms(gc)} |")
    print(f"\ntarget 2 (engine part): whole history {o / g:.2f}x one full walk, CPU {oc / gc:.2f}x "
          f"(goal <= 1.5x): {'met' if o / g <= 1.5 and oc / gc <= 1.5 else 'NOT met'}")


def refresh_unchanged(exe, repo, args):
    """Target 5: the reads of a refresh when nothing changed, against one git status."""
    print("\n## A refresh with nothing changed\n")
    status_argv = [c for c in discover(exe, "get_status_files", [repo], tempfile.gettempdir())[0]
                   if describe(c) == "status"]
    b = Bridge(exe)
    b.call_raw("get_repo_info", [repo])

    def refresh():
        # The page asks for both at once: the info without its counts, and the file lists.
        t0 = time.perf_counter()
        for op, op_args in (("get_repo_info", [repo, False]), ("get_status_files", [repo])):
            b.next_id += 1
            b.proc.stdin.write(json.dumps({"id": b.next_id, "op": op, "args": op_args}).encode() + b"\n")
        b.proc.stdin.flush()
        for _ in range(2):
            if not b.reader.readline():
                raise RuntimeError("bridge ended during a refresh")
        return time.perf_counter() - t0

    # As in the read table (see time_against_git).
    ours, theirs, ratios, cpu_ratios, oc, gc, rounds, block = time_against_git(b, refresh, status_argv, repo, args)
    b.close()
    o, g = statistics.median(ours), statistics.median(theirs)
    ratio = statistics.median(ratios)
    cpu_ratio = statistics.median(cpu_ratios)
    print("| reading | ms | CPU ms |")
    print("|---|---:|---:|")
    print(f"| bridge: get_repo_info without counts + get_status_files | {ms(o)} | {ms(oc)} |")
    print(f"| git status (the command get_status_files runs) | {ms(g)} | {ms(gc)} |")
    print(f"\ntarget 5: refresh {ratio:.2f}x one git status, CPU {cpu_ratio:.2f}x (goal <= 1.10x), "
          f"{rounds} rounds x {block} calls, load {os.getloadavg()[0]:.1f}: "
          f"{'met' if ratio <= 1.10 and cpu_ratio <= 1.10 else 'NOT met'}")


# The identity and date the engine gives the stand-in commits of a replayed rebase (commit-tree),
# so the replay of its commands does the same work.
PREVIEW_ENV = {
    "GIT_AUTHOR_NAME": "Quorvel", "GIT_AUTHOR_EMAIL": "preview@quorvel.invalid", "GIT_AUTHOR_DATE": "@0 +0000",
    "GIT_COMMITTER_NAME": "Quorvel", "GIT_COMMITTER_EMAIL": "preview@quorvel.invalid", "GIT_COMMITTER_DATE": "@0 +0000",
}


def predictions(exe, repo, args, length=50, back=300):
    """preview_merge and preview_rebase of a branch of `length` commits that left the main line
    `back` commits ago, against the git commands they run (merge-tree; for the rebase one
    commit-tree and one merge-tree a commit). The branch lives under a ref of its own and a
    worktree without a checkout (a rebase preview replays the current branch), both removed
    afterwards, so no other row ever sees them."""
    print(f"\n## Predictions: a {length}-commit branch, bridge against the git commands they run\n")
    ref = "refs/quorvel-bench/preview"
    base = git_out(repo, "rev-parse", f"HEAD~{back}")
    upstream = git_out(repo, "rev-parse", "HEAD")
    # Each commit adds to files of its own, so the whole branch replays cleanly: the longest replay.
    stream = []
    for i in range(length):
        body = "".join(f"branch line {k}\n" for k in range(i + 1))
        message = f"Preview branch commit {i + 1}\n"
        stream.append(f"commit {ref}\ncommitter Bench <bench@example.org> {1700000000 + i} +0000\n"
                      f"data {len(message)}\n{message}" + (f"from {base}\n" if i == 0 else "") +
                      f"M 100644 inline preview/file-{i % 7}.txt\ndata {len(body)}\n{body}\n")
    subprocess.run(["git", "-C", repo, "fast-import", "--quiet", "--force"], input="".join(stream), text=True, check=True)
    tip = git_out(repo, "rev-parse", ref)
    worktree = tempfile.mkdtemp(prefix="quorvel-bench-preview-")
    os.rmdir(worktree)
    subprocess.run(["git", "-C", repo, "worktree", "add", "--no-checkout", "--detach", worktree, tip], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ, **PREVIEW_ENV)
    rows = [
        (f"preview_merge, {length}-commit branch", "preview_merge", [repo, tip]),
        (f"preview_rebase, {length}-commit branch", "preview_rebase", [worktree, upstream]),
    ]
    try:
        plan = []
        with tempfile.TemporaryDirectory() as trace_dir:
            for label, op, op_args in rows:
                commands, peak, _ = discover(exe, op, op_args, trace_dir, steady=True)
                plan.append((label, op, op_args, commands, peak))
        bridge = Bridge(exe)
        print("| operation | git commands | answer | rounds x calls | ours ms | git ms | ours/git | ours CPU ms | git CPU ms | CPU ours/git | goal <= 1.10x |")
        print("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---|")
        for label, op, op_args, commands, peak in plan:
            _, line = bridge.call_raw(op, op_args)
            answer = json.loads(line)["result"]
            said = ("clean" if answer["clean"] else "conflicts") + (f", {answer['commits']} commits" if "commits" in answer else "")
            ours, theirs, ratios, cpu_ratios, oc, gc, rounds, block = time_against_git(
                bridge, lambda: bridge_call(bridge, op, op_args), commands, op_args[0], args, env)
            ratio = statistics.median(ratios)
            cpu_ratio = statistics.median(cpu_ratios) if cpu_ratios else None
            met = ratio <= 1.10 and (cpu_ratio is None or cpu_ratio <= 1.10)
            counts = {}
            for c in commands:
                counts[describe(c)] = counts.get(describe(c), 0) + 1
            names = " + ".join(f"{n} x{k}" if k > 1 else n for n, k in counts.items())
            print(f"| {label} | {names} | {said} | {rounds} x {block} | {ms(statistics.median(ours))} | {ms(statistics.median(theirs))} "
                  f"| {ratio:.2f} | {ms(oc)} | {ms(gc)} | {'-' if cpu_ratio is None else f'{cpu_ratio:.2f}'} | {'met' if met else 'NOT met'} |")
        bridge.close()
    finally:
        subprocess.run(["git", "-C", repo, "worktree", "remove", "--force", worktree], stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(["git", "-C", repo, "update-ref", "-d", ref], check=False)


def first_output(argv, cwd, env):
    """Seconds until git has printed its first whole record, and until it ended."""
    t0 = time.perf_counter()
    proc = subprocess.Popen(argv, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=env, bufsize=0)
    seen, first = b"", None
    while True:
        piece = proc.stdout.read(1 << 16)
        if not piece:
            break
        if first is None:
            seen += piece
            if b"\x1e" in seen:
                first = time.perf_counter() - t0
    proc.wait()
    return first, time.perf_counter() - t0


def streamed_searches(exe, repo, args):
    """Goal 4: a search's first match arrives as git prints it, and the whole answer after."""
    print("\n## Searches that answer at once (--events: matches as git finds them)\n")
    searches = [
        ("message, common text", "socket", "message"),
        ("message, rare text", "Move the scheduler", "message"),
        ("author, one of many", "Zoë", "author"),
        ("content", "reformatted = true", "content"),
    ]
    proc = subprocess.Popen([exe, "--events"], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, bufsize=1 << 20)
    next_id = 0
    print("| search | git first record ms | ours first match ms | ours - git ms | git whole ms | ours answer ms "
          "| match events | goal: first match <= git's + 300 ms |")
    print("|---|---:|---:|---:|---:|---:|---:|---|")
    missed = []
    with tempfile.TemporaryDirectory() as trace_dir:
        for label, query, field in searches:
            commands = [c for c in discover(exe, "search_commits", [repo, query, field], trace_dir)[0]
                        if describe(c) == "log"]
            env = dict(os.environ, GIT_FLUSH="1")
            gits, ours = [], []
            for _ in range(max(1, min(args.rounds, 5))):
                gits.append(first_output(commands[0], repo, env))
                next_id += 1
                t0 = time.perf_counter()
                proc.stdin.write(json.dumps({"id": next_id, "op": "search_commits",
                                             "args": [repo, query, field]}).encode() + b"\n")
                proc.stdin.flush()
                first, events = None, 0
                while True:
                    line = json.loads(proc.stdout.readline())
                    if "matches" in line:
                        events += 1
                        if first is None:
                            first = time.perf_counter() - t0
                        continue
                    break
                whole = time.perf_counter() - t0
                ours.append((first, whole, events))
            git_first = statistics.median(g[0] if g[0] is not None else g[1] for g in gits)
            git_whole = statistics.median(g[1] for g in gits)
            our_first = statistics.median(o[0] if o[0] is not None else o[1] for o in ours)
            our_whole = statistics.median(o[1] for o in ours)
            met = our_first - git_first <= 0.3
            if not met:
                missed.append(label)
            print(f"| {label} | {ms(git_first)} | {ms(our_first)} | {ms(our_first - git_first)} | {ms(git_whole)} "
                  f"| {ms(our_whole)} | {ours[-1][2]} | {'met' if met else 'NOT met'} |")
    proc.stdin.close()
    proc.wait()
    print(f"\ngoal 4: the first match within 0.3 s of git printing it (goal <= 300 ms): "
          f"{'met' if not missed else 'NOT met (' + '; '.join(missed) + ')'}")


def first_touch_of_page_us(size=64 << 20):
    """Microseconds of CPU the kernel takes to give this process a new page of memory, the mean
    over `size` bytes written once. The window's processes take about 35,000 new pages until the
    page is ready, a full git walk of the bench's history about 9,000: where this is high (some
    virtual machines), the window's times and CPU grow with it far more than git's."""
    page = mmap.PAGESIZE
    memory = mmap.mmap(-1, size)
    try:
        def touch_all():
            started = time.process_time()  # CPU (the kernel's work included): load does not inflate it
            for offset in range(0, size, page):
                memory[offset] = 1
            return time.process_time() - started
        first = touch_all()
        again = touch_all()  # the same loop over pages already there: the loop's own cost
    finally:
        memory.close()
    return max(first - again, 0.0) / (size // page) * 1e6


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bridge", required=True)
    ap.add_argument("--out", default=os.path.join(HERE, "out"))
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--skip-first-open", action="store_true")
    ap.add_argument("--only", help="comma-separated operation labels to run")
    ap.add_argument("--budget", type=float, default=3.0,
                    help="read table: rounds go on until git's side of a row has taken this many seconds")
    ap.add_argument("--max-rounds", type=int, default=40, help="read table: at most this many rounds a row")
    ap.add_argument("--block-cpu", type=float, default=0.4,
                    help="read table: a round takes at least this much of git's CPU (seconds)")
    args = ap.parse_args()

    with open(os.path.join(args.out, "big.json")) as f:
        meta = json.load(f)
    repo = meta["repo"]
    special = meta["special"]
    big = meta["big_file"]
    head = git_out(repo, "rev-parse", "HEAD")
    commits = int(git_out(repo, "rev-list", "--all", "--count"))
    refs = len(git_out(repo, "for-each-ref").splitlines())
    print(f"# Quorvel benchmark\n\nrepository {repo}: {commits} commits, {refs} refs, "
          f"git {git_out(repo, 'version').split()[-1]}, {os.cpu_count()} cores, "
          f"load {os.getloadavg()[0]:.1f}, {args.rounds} rounds, "
          f"first touch of a memory page {first_touch_of_page_us():.1f} us")

    first_open_ok = True
    if not args.skip_first_open:
        first_open_ok = first_open(args.bridge, repo, args)
    if not has_commit_graph(repo):
        # The steady state: what every open after the first sees.
        subprocess.run(["git", "-C", repo, "commit-graph", "write", "--reachable", "--no-progress"],
                       check=True)

    ops = [
        ("get_repo_info", "get_repo_info", [repo]),
        ("get_commit_graph 300", "get_commit_graph", [repo, 300]),
        ("get_commit_graph 300 quick", "get_commit_graph", [repo, 300, "quick"]),
        ("get_commit_graph 5,000", "get_commit_graph", [repo, 5000]),
        ("get_commit_graph 100,000", "get_commit_graph", [repo, 100000]),
        ("get_sidebar_data", "get_sidebar_data", [repo]),
        ("get_status_files", "get_status_files", [repo]),
        ("get_commit_details (large merge)", "get_commit_details", [repo, special["large_merge"]]),
        ("get_commit_details (large commit)", "get_commit_details", [repo, special["large_commit"]]),
        ("get_commit_file_tree (HEAD)", "get_commit_file_tree", [repo, head]),
        ("get_file_diff 50 MB, working tree", "get_file_diff", [repo, big]),
        ("get_file_diff 50 MB, in a commit", "get_file_diff", [repo, big, False, special["big_file_edited"]]),
        ("get_file_diff 50 MB, added whole", "get_file_diff", [repo, big, False, special["big_file_added"]]),
    ]
    deep = meta.get("deep_file")
    if deep:
        ops += [
            ("get_file_history, file with deep history", "get_file_history", [repo, deep]),
            ("get_blame 5,000 lines, deep history", "get_blame", [repo, deep]),
        ]
    # Searches over every reference; the rare ones walk the whole history.
    ops += [
        ("search_commits message, rare text", "search_commits", [repo, "Move the scheduler", "message"]),
        ("search_commits message, common text", "search_commits", [repo, "socket", "message"]),
        ("search_commits author, nobody", "search_commits", [repo, "nobody@example.org", "author"]),
        ("search_commits author, one of many", "search_commits", [repo, "Zoë", "author"]),
        ("search_commits sha, prefix", "search_commits", [repo, special["large_merge"][:7], "sha"]),
        ("search_commits sha, tag name", "search_commits", [repo, "v2.5.0", "sha"]),
        ("search_commits content", "search_commits", [repo, "reformatted = true", "content"]),
        ("search_commits path, file", "search_commits", [repo, deep or big, "path"]),
    ]
    # --only also names the sections "whole history", "refresh", "predictions" and "streamed search".
    wanted = [w.strip() for w in args.only.split(",")] if args.only else []
    if not wanted or any(w in "whole history" for w in wanted):
        whole_history(args.bridge, repo, 10000, max(1, min(args.rounds, 3)))
    if not wanted or any(w in "refresh" for w in wanted):
        refresh_unchanged(args.bridge, repo, args)
    if not wanted or any(w in "predictions" for w in wanted):
        predictions(args.bridge, repo, args)
    if not wanted or any(w in "streamed search" for w in wanted):
        streamed_searches(args.bridge, repo, args)

    if wanted:
        ops = [o for o in ops if any(w in o[0] for w in wanted)]
    if not ops:
        return 0

    print("\n## Read operations: bridge against the git commands they run\n")
    plan = []
    with tempfile.TemporaryDirectory() as trace_dir:
        for label, op, op_args in ops:
            # The table times a long-running bridge, so it is held to the commands such a
            # bridge runs for the call.
            commands, peak, size = discover(args.bridge, op, op_args, trace_dir, steady=True)
            if not commands:
                # The answer was kept from the first call (nothing it depends on changed): held
                # to what git needs to give it at all.
                commands, peak, size = discover(args.bridge, op, op_args, trace_dir)
                label += " (kept answer)"
            plan.append((label, op, op_args, commands, peak, size))

    # Each row is timed in its own stretch of rounds on one long-running bridge (see
    # time_against_git).
    bridge = Bridge(args.bridge)
    results = {}
    for label, op, op_args, commands, *_ in plan:
        bridge.call_raw(op, op_args)  # the call that keeps what later calls reuse
        results[label] = time_against_git(bridge, lambda: bridge_call(bridge, op, op_args), commands, repo,
                                          args) + (os.getloadavg()[0],)
    steady_peak = bridge.peak_rss_mb()
    bridge.close()

    print("| operation | git commands | result | rounds x calls | load | ours ms | git ms | ours/git | ours CPU ms | git CPU ms | CPU ours/git | goal <= 1.10x | bridge peak RSS MB |")
    print("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---|---:|")
    missed = []
    for label, op, op_args, commands, peak, size in plan:
        ours, theirs, ratios, cpu_ratios, oc, gc, rounds, block, load = results[label]
        o, g = statistics.median(ours), statistics.median(theirs)
        ratio = statistics.median(ratios)
        cpu_ratio = statistics.median(cpu_ratios) if cpu_ratios else None
        names = " + ".join(describe(c) for c in commands) or "none"
        row_met = ratio <= 1.10 and (cpu_ratio is None or cpu_ratio <= 1.10)
        if not row_met:
            missed.append(label)
        print(f"| {label} | {names} | {size} | {rounds} x {block} | {load:.1f} | {ms(o)} | {ms(g)} | {ratio:.2f} | {ms(oc)} "
              f"| {ms(gc)} | {'-' if cpu_ratio is None else f'{cpu_ratio:.2f}'} | {'met' if row_met else 'NOT met'} | {peak:.0f} |")
    print(f"\nlong-running bridge peak RSS over all rounds: {steady_peak:.0f} MB")
    print(f"target 3: every read operation <= 1.10x the git commands it runs, wall and CPU (goal <= 1.10x): "
          f"{'met' if not missed else 'NOT met (' + '; '.join(missed) + ')'}")
    if not args.skip_first_open:
        print(f"commit-graph written in the background on first open: {'yes' if first_open_ok else 'no'}")

    print("\n<details><summary>git commands replayed</summary>\n")
    for label, op, op_args, commands, *_ in plan:
        print(f"- {label}:")
        for c in commands:
            print("  - `" + " ".join(a.replace("\x1f", "%x1f").replace("\x1e", "%x1e") for a in c) + "`")
    print("\n</details>")
    return 0


if __name__ == "__main__":
    sys.exit(main())
