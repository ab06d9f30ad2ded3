#!/usr/bin/env python3
"""Generates the large benchmark repository, reproducibly, with git fast-import.

One repository, bench/out/big, holds every shape the benchmark needs:
  - about 200,000 commits on a main line with feature branches merged back (and some never
    merged), fixed seeds and fixed dates, so the commit ids are the same on every machine;
  - about 2,000 references: 1,000 local branches, 500 remote-tracking branches, 500 tags (half
    annotated);
  - a head tree of 100,000 small files in 40 x 50 folders, plus one 50 MB text file;
  - a 5,000-line source file edited by about 1,200 main-line commits and renamed once, for
    file history and blame;
  - one large merge (a feature that changed 5,000 files) and one large commit (20,000 files);
  - a working tree with 20,000 files modified, renamed, deleted or untracked, some of them
    staged, and scattered unstaged edits in the 50 MB file.

Facts the benchmark needs (the ids of the special commits, the path of the big file) are
written to bench/out/big.json. When that file exists with the current generator version the
repository is reused as it is.

Usage: bench/generate_repos.py [--out DIR] [--commits N] [--force]
"""

import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import time

GENERATOR_VERSION = 4
SEED = 20261215
START_TIME = 1325376000  # 2012-01-01T00:00:00Z

TOP_DIRS = 40
MID_DIRS = 50
LEAF_FILES = 50  # 40 * 50 * 50 = 100,000 files
BIG_FILE = "assets/corpus.txt"
BIG_FILE_LINES = 1_000_000  # about 50 MB
# The file with deep history: its first name, the name it has after the rename, its length,
# and the share of main-line commits that edit it.
DEEP_FILE_FIRST = "core/scheduler.c"
DEEP_FILE = "core/sched/scheduler.c"
DEEP_FILE_LINES = 5000
DEEP_FILE_EDIT_SHARE = 0.02

WORDS = (
    "parser cache index render layout network socket buffer stream codec schema query planner "
    "router handler session token account profile invoice ledger report export import config "
    "logger metrics trace window widget canvas shader texture sprite audio mixer filter engine "
    "worker queue scheduler timer clock storage volume snapshot backup mirror replica shard "
    "graph vertex edge path search sort merge split diff patch commit branch tag remote"
).split()
VERBS = ("Fix", "Add", "Update", "Refactor", "Remove", "Rename", "Document", "Speed up",
         "Simplify", "Handle", "Test", "Clean up", "Revert", "Tune", "Guard")
AUTHORS = [
    ("Ada Lindqvist", "ada@example.org", "+0100"),
    ("Bram Oosterhuis", "bram@example.org", "+0100"),
    ("Chiara Benedetti", "chiara@example.org", "+0200"),
    ("Dmitri Volkov", "dmitri@example.org", "+0300"),
    ("Élodie Marchand", "elodie@example.org", "+0100"),
    ("Farid Haddad", "farid@example.org", "+0400"),
    ("Grace Okonkwo", "grace@example.org", "+0000"),
    ("Hiroshi Tanaka", "hiroshi@example.org", "+0900"),
    ("Ingrid Solberg", "ingrid@example.org", "+0100"),
    ("José Álvarez", "jose@example.org", "-0300"),
    ("Kavya Raman", "kavya@example.org", "+0530"),
    ("Liam O'Connor", "liam@example.org", "+0000"),
    ("Mei Chen", "mei@example.org", "+0800"),
    ("Nikolaus Weiß", "niko@example.org", "+0100"),
    ("Olu Adeyemi", "olu@example.org", "+0100"),
    ("Priya Nair", "priya@example.org", "+0530"),
    ("Quentin Dubois", "quentin@example.org", "+0100"),
    ("Rosa Jiménez", "rosa@example.org", "-0600"),
    ("Søren Kjær", "soren@example.org", "+0100"),
    ("Tomasz Wójcik", "tomasz@example.org", "+0100"),
    ("Uma Patel", "uma@example.org", "-0500"),
    ("Viktor Horváth", "viktor@example.org", "+0100"),
    ("Wen Li", "wen@example.org", "+0800"),
    ("Yusuf Demir", "yusuf@example.org", "+0300"),
    ("Zoë Whitfield", "zoe@example.org", "-0800"),
]


def file_path(i):
    a, rest = divmod(i, MID_DIRS * LEAF_FILES)
    b, c = divmod(rest, LEAF_FILES)
    return f"{WORDS[a % len(WORDS)]}{a:02d}/{WORDS[(a + b) % len(WORDS)]}_{b:02d}/{WORDS[(b + c) % len(WORDS)]}_{c:02d}.txt"


def base_content(i):
    p = file_path(i)
    return (f"# {p}\n"
            f"id = {i}\n"
            f"owner = {AUTHORS[i % len(AUTHORS)][0]}\n"
            f"kind = {WORDS[i % len(WORDS)]}\n"
            "\n"
            f"The {WORDS[(i * 7) % len(WORDS)]} keeps its {WORDS[(i * 13) % len(WORDS)]} in order.\n")


def big_file_line(n):
    w = WORDS[n % len(WORDS)]
    v = WORDS[(n * 31) % len(WORDS)]
    return f"{n:07d} the {w} passes its {v} to the next stage of the pipeline\n"


def big_file_content(edits_at=(), tag=""):
    """The 50 MB text; lines listed in edits_at are rewritten with tag."""
    edits = set(edits_at)
    parts = []
    for n in range(BIG_FILE_LINES):
        if n in edits:
            parts.append(f"{n:07d} {tag} rewritten by the scattered-edit pass\n")
        else:
            parts.append(big_file_line(n))
    return "".join(parts).encode()


class DeepFile:
    """The 5,000-line file with deep history; its own random stream, so the rest of the history
    does not depend on it."""

    def __init__(self, seed):
        self.rng = random.Random(seed + 4)
        self.lines = [self.line(n, 0) for n in range(DEEP_FILE_LINES)]
        self.path = DEEP_FILE_FIRST
        self.edits = 0

    def line(self, n, revision):
        w = WORDS[(n * 7 + revision) % len(WORDS)]
        v = WORDS[(n * 11 + revision * 3) % len(WORDS)]
        return f"    {w}_{n}({v}, {revision}); /* keeps the {v} of the {w} */\n"

    def content(self):
        return "".join(self.lines)

    def maybe_edit(self):
        """Changes for one main-line commit: usually none, sometimes a few rewritten lines or a
        moved block, so that blame finds many commits; the length stays near 5,000 lines."""
        rng = self.rng
        if rng.random() >= DEEP_FILE_EDIT_SHARE:
            return []
        self.edits += 1
        n = len(self.lines)
        for _ in range(rng.randint(1, 6)):
            self.lines[rng.randrange(n)] = self.line(rng.randrange(100_000), self.edits)
        if rng.random() < 0.2:
            at = rng.randrange(n)
            block = [self.line(rng.randrange(100_000), self.edits) for _ in range(rng.randint(1, 8))]
            if len(self.lines) > DEEP_FILE_LINES:
                del self.lines[at:at + len(block)]
            else:
                self.lines[at:at] = block
        return [(self.path, self.content())]

    def rename(self):
        old, self.path = self.path, DEEP_FILE
        return [(old, None), (self.path, self.content())]


class Stream:
    """Writes a fast-import stream to git's standard input."""

    def __init__(self, pipe):
        self.pipe = pipe
        self.buf = []
        self.size = 0

    def write(self, data):
        if isinstance(data, str):
            data = data.encode()
        self.buf.append(data)
        self.size += len(data)
        if self.size > 1 << 20:
            self.flush()

    def flush(self):
        self.pipe.write(b"".join(self.buf))
        self.buf = []
        self.size = 0

    def data(self, payload):
        if isinstance(payload, str):
            payload = payload.encode()
        self.write(b"data %d\n" % len(payload))
        self.write(payload)
        self.write(b"\n")


class History:
    def __init__(self, stream, rng, total_commits):
        self.s = stream
        self.rng = rng
        self.total = total_commits
        self.mark = 0
        self.count = 0
        self.time = START_TIME
        self.main_commits = []  # marks on the main line, oldest first
        self.special = {}
        self.big_file_present = False

    def tick(self):
        self.time += self.rng.randint(30, 600)
        return self.time

    def message(self):
        rng = self.rng
        subject = f"{rng.choice(VERBS)} {rng.choice(WORDS)} {rng.choice(WORDS)} handling"
        if rng.random() < 0.02:
            subject += " (ünïcödé ✓)"
        if rng.random() < 0.6:
            body = "\n".join(
                f"The {rng.choice(WORDS)} now checks its {rng.choice(WORDS)} before the {rng.choice(WORDS)}."
                for _ in range(rng.randint(1, 4)))
            return f"{subject}\n\n{body}\n"
        return subject + "\n"

    def commit(self, ref, parent=None, merge=None, changes=(), msg=None, author=None):
        """Emits one commit; parent None continues the ref's own tip. Returns its mark."""
        self.mark += 1
        self.count += 1
        t = self.tick()
        name, email, tz = author or self.rng.choice(AUTHORS)
        s = self.s
        s.write(f"commit {ref}\nmark :{self.mark}\n"
                f"author {name} <{email}> {t} {tz}\ncommitter {name} <{email}> {t} {tz}\n")
        s.data(msg if msg is not None else self.message())
        if parent is not None:
            s.write(f"from :{parent}\n")
        if merge is not None:
            s.write(f"merge :{merge}\n")
        for path, content in changes:
            if content is None:
                s.write(f"D {path}\n")
            else:
                s.write(f"M 100644 inline {path}\n")
                s.data(content)
        return self.mark

    def edit(self, i):
        return (file_path(i), base_content(i) + f"revision {self.count + 1}: {self.rng.choice(WORDS)}\n")

    def random_edits(self):
        n = 1 if self.rng.random() < 0.7 else self.rng.randint(2, 4)
        return [self.edit(self.rng.randrange(TOP_DIRS * MID_DIRS * LEAF_FILES)) for _ in range(n)]


def generate_history(stream, total_commits, seed):
    rng = random.Random(seed)
    h = History(stream, rng, total_commits)
    nfiles = TOP_DIRS * MID_DIRS * LEAF_FILES

    # The first commit brings the whole tree.
    root_changes = ((file_path(i), base_content(i)) for i in range(nfiles))
    h.mark += 1
    h.count += 1
    name, email, tz = AUTHORS[0]
    stream.write(f"commit refs/heads/main\nmark :{h.mark}\n"
                 f"author {name} <{email}> {h.time} {tz}\ncommitter {name} <{email}> {h.time} {tz}\n")
    stream.data("Import the project\n")
    deep = DeepFile(seed)
    for path, content in list(root_changes) + [(deep.path, deep.content())]:
        stream.write(f"M 100644 inline {path}\n")
        stream.data(content)
    h.main_commits.append(h.mark)
    h.special["root"] = h.mark

    open_features = []  # dicts: slot, remaining, changes {path: content}, tip, fork
    free_slots = list(range(16))
    feature_tips = {"merged": [], "abandoned": []}
    big_file_at = total_commits // 2
    big_edit_at = (total_commits * 3) // 4
    large_commit_at = (total_commits * 4) // 5
    large_merge_started = False
    large_merge_at = (total_commits * 3) // 5
    deep_rename_at = total_commits // 3

    while h.count < total_commits:
        # Special commits on the main line, each once.
        if not h.big_file_present and h.count >= big_file_at:
            m = h.commit("refs/heads/main", changes=[(BIG_FILE, big_file_content())],
                         msg="Add the text corpus used by the search tests\n")
            h.main_commits.append(m)
            h.special["big_file_added"] = m
            h.big_file_present = True
            continue
        if "big_file_edited" not in h.special and h.count >= big_edit_at:
            lines = sorted(rng.sample(range(BIG_FILE_LINES), 400))
            m = h.commit("refs/heads/main", changes=[(BIG_FILE, big_file_content(lines, "history"))],
                         msg="Correct scattered lines of the text corpus\n")
            h.main_commits.append(m)
            h.special["big_file_edited"] = m
            continue
        if "deep_file_renamed" not in h.special and h.count >= deep_rename_at:
            m = h.commit("refs/heads/main", changes=deep.rename(),
                         msg="Move the scheduler into its own folder\n")
            h.main_commits.append(m)
            h.special["deep_file_renamed"] = m
            continue
        if "large_commit" not in h.special and h.count >= large_commit_at:
            picked = rng.sample(range(nfiles), 20000)
            changes = [(file_path(i), base_content(i) + "reformatted = true\n") for i in sorted(picked)]
            m = h.commit("refs/heads/main", changes=changes,
                         msg="Reformat configuration files\n\nEvery file now states whether it was reformatted.\n")
            h.main_commits.append(m)
            h.special["large_commit"] = m
            continue
        if not large_merge_started and h.count >= large_merge_at and free_slots:
            # A long-lived feature that touches 5,000 files in 40 commits.
            large_merge_started = True
            files = rng.sample(range(nfiles), 5000)
            chunks = [files[k:k + 125] for k in range(0, 5000, 125)]
            open_features.append({"slot": free_slots.pop(), "fork": h.main_commits[-1], "tip": None,
                                  "remaining": len(chunks), "chunks": chunks, "changes": {},
                                  "large": True})

        r = rng.random()
        if len(open_features) < 6 and r < 0.12 and free_slots:
            open_features.append({"slot": free_slots.pop(rng.randrange(len(free_slots))),
                                  "fork": h.main_commits[-1], "tip": None,
                                  "remaining": rng.randint(1, 25), "changes": {}, "large": False})
            continue
        if open_features and r < 0.72:
            f = rng.choice(open_features)
            ref = f"refs/heads/lane{f['slot']}"
            if f.get("chunks"):
                chunk = f["chunks"][len(f["chunks"]) - f["remaining"]]
                changes = [h.edit(i) for i in chunk]
            else:
                changes = h.random_edits()
            parent = f["fork"] if f["tip"] is None else None
            f["tip"] = h.commit(ref, parent=parent, changes=changes)
            for path, content in changes:
                f["changes"][path] = content
            f["remaining"] -= 1
            if f["remaining"] <= 0:
                open_features.remove(f)
                free_slots.append(f["slot"])
                if f["large"] or rng.random() < 0.9:
                    m = h.commit("refs/heads/main", merge=f["tip"],
                                 changes=sorted(f["changes"].items()),
                                 msg=f"Merge branch '{rng.choice(WORDS)}-{f['tip']}'\n")
                    h.main_commits.append(m)
                    feature_tips["merged"].append(f["tip"])
                    if f["large"]:
                        h.special["large_merge"] = m
                else:
                    feature_tips["abandoned"].append(f["tip"])
            continue
        m = h.commit("refs/heads/main", changes=h.random_edits() + deep.maybe_edit())
        h.main_commits.append(m)

    h.deep_file_edits = deep.edits
    # Features still open stay unmerged branches.
    for f in open_features:
        if f["tip"] is not None:
            feature_tips["abandoned"].append(f["tip"])
    return h, feature_tips


def branch_name(rng, k):
    kind = rng.random()
    w1, w2 = rng.choice(WORDS), rng.choice(WORDS)
    if kind < 0.4:
        return f"feature/{w1}-{w2}-{k}"
    if kind < 0.6:
        return f"bugfix/{w1}-{k}"
    if kind < 0.7:
        return f"users/{rng.choice(AUTHORS)[1].split('@')[0]}/{w1}-{k}"
    return f"{w1}-{w2}-{k}"


def emit_refs(stream, h, tips, seed):
    rng = random.Random(seed + 1)
    abandoned = tips["abandoned"]
    merged = tips["merged"]
    local = rng.sample(abandoned, min(600, len(abandoned)))
    local += rng.sample(merged, min(len(merged), 1000 - len(local)))
    names = []
    for k, mark in enumerate(local):
        name = branch_name(rng, k)
        names.append((name, mark))
        stream.write(f"reset refs/heads/{name}\nfrom :{mark}\n\n")
    # Remote-tracking branches: half mirror local branches, the rest are others' work.
    remote = [("main", h.main_commits[-1])]
    remote += rng.sample(names, min(250, len(names)))
    extra = rng.sample(abandoned + merged, min(249, len(abandoned + merged)))
    remote += [(branch_name(rng, 5000 + k), m) for k, m in enumerate(extra)]
    for name, mark in remote:
        stream.write(f"reset refs/remotes/origin/{name}\nfrom :{mark}\n\n")
    # Tags spread over the main line, half of them annotated.
    step = max(1, len(h.main_commits) // 500)
    for k in range(500):
        mark = h.main_commits[min(len(h.main_commits) - 1, k * step + step // 2)]
        tag = f"v{k // 100}.{(k // 10) % 10}.{k % 10}"
        if k % 2:
            name, email, tz = AUTHORS[k % len(AUTHORS)]
            stream.write(f"tag {tag}\nfrom :{mark}\ntagger {name} <{email}> {START_TIME + k * 86400} {tz}\n")
            stream.data(f"Release {tag}\n")
        else:
            stream.write(f"reset refs/tags/{tag}\nfrom :{mark}\n\n")


def git(repo, *args, input_bytes=None):
    return subprocess.run(["git", "-C", repo, *args], input=input_bytes, check=True,
                          stdout=subprocess.PIPE).stdout


def stage_paths(repo, args, paths):
    if paths:
        git(repo, *args, "--pathspec-from-file=-", "--pathspec-file-nul",
            input_bytes=b"\0".join(p.encode() for p in paths))


def make_working_changes(repo, seed):
    """20,000 changed files in the working tree; some staged. Returns counts for the report."""
    rng = random.Random(seed + 2)
    nfiles = TOP_DIRS * MID_DIRS * LEAF_FILES
    picked = rng.sample(range(nfiles), 18000)
    groups = {}
    sizes = [("modified", 9000), ("staged", 2000), ("staged_modified", 1000),
             ("deleted", 2500), ("deleted_staged", 1000), ("renamed_staged", 2500)]
    at = 0
    for name, n in sizes:
        groups[name] = [file_path(i) for i in picked[at:at + n]]
        at += n

    def append(path, text):
        with open(os.path.join(repo, path), "a") as f:
            f.write(text)

    for p in groups["modified"] + groups["staged"] + groups["staged_modified"]:
        append(p, "local change = 1\n")
    stage_paths(repo, ["add"], groups["staged"] + groups["staged_modified"])
    for p in groups["staged_modified"]:
        append(p, "local change = 2\n")
    for p in groups["deleted"]:
        os.unlink(os.path.join(repo, p))
    stage_paths(repo, ["rm", "-q"], groups["deleted_staged"])
    renamed = []
    for p in groups["renamed_staged"]:
        d, base = os.path.split(p)
        newp = f"{d}/moved_{base}"
        os.rename(os.path.join(repo, p), os.path.join(repo, newp))
        renamed += [p, newp]
    stage_paths(repo, ["add", "-A"], renamed)
    # 2,000 untracked files: half beside tracked ones, half in new folders.
    for k in range(2000):
        if k < 1000:
            d = os.path.dirname(file_path(rng.randrange(nfiles)))
            p = f"{d}/untracked_{k:04d}.txt"
        else:
            p = f"scratch/{WORDS[k % len(WORDS)]}_{(k // 50):02d}/note_{k:04d}.txt"
        os.makedirs(os.path.join(repo, os.path.dirname(p)), exist_ok=True)
        with open(os.path.join(repo, p), "w") as f:
            f.write(f"untracked note {k}\n")
    # Scattered unstaged edits in the big file (its committed version is the edited one).
    edited_rng = random.Random(seed + 3)
    lines = sorted(edited_rng.sample(range(BIG_FILE_LINES), 300))
    with open(os.path.join(repo, BIG_FILE), "wb") as f:
        f.write(big_file_content(lines, "worktree"))
    return {name: len(v) for name, v in groups.items()} | {"untracked": 2000}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=os.path.join(here, "out"))
    ap.add_argument("--commits", type=int, default=200_000)
    ap.add_argument("--force", action="store_true", help="regenerate even when present")
    args = ap.parse_args()

    repo = os.path.join(args.out, "big")
    meta_path = os.path.join(args.out, "big.json")
    if not args.force and os.path.exists(meta_path):
        with open(meta_path) as f:
            meta = json.load(f)
        if meta.get("version") == GENERATOR_VERSION and meta.get("commits_requested") == args.commits \
                and os.path.isdir(os.path.join(repo, ".git")):
            print(f"generate: reusing {repo}")
            return 0
    if os.path.exists(repo):
        shutil.rmtree(repo)
    if os.path.exists(meta_path):
        os.unlink(meta_path)
    os.makedirs(repo)

    t0 = time.monotonic()
    subprocess.run(["git", "init", "-q", "-b", "main", repo], check=True)
    # No automatic housekeeping: it would write the commit-graph file behind our back.
    for key, value in (("gc.auto", "0"), ("maintenance.auto", "false"), ("user.name", "Bench"),
                       ("user.email", "bench@example.org")):
        git(repo, "config", key, value)
    marks = os.path.join(args.out, "big.marks")
    fi = subprocess.Popen(["git", "-C", repo, "fast-import", "--quiet", f"--export-marks={marks}",
                           "--active-branches=32", "--depth=50"], stdin=subprocess.PIPE)
    stream = Stream(fi.stdin)
    h, tips = generate_history(stream, args.commits, SEED)
    emit_refs(stream, h, tips, SEED)
    stream.flush()
    fi.stdin.close()
    if fi.wait() != 0:
        print("generate: git fast-import failed", file=sys.stderr)
        return 1
    print(f"generate: {h.count} commits imported in {time.monotonic() - t0:.0f} s")

    # Lanes were only scaffolding for the import.
    lanes = "".join(f"delete refs/heads/lane{k}\n" for k in range(16))
    subprocess.run(["git", "-C", repo, "update-ref", "--stdin"], input=lanes.encode(), check=True,
                   stderr=subprocess.DEVNULL)
    git(repo, "symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main")

    t1 = time.monotonic()
    git(repo, "reset", "-q", "--hard", "main")
    print(f"generate: working tree checked out in {time.monotonic() - t1:.0f} s")
    counts = make_working_changes(repo, SEED)

    mark_to_sha = {}
    with open(marks) as f:
        for line in f:
            m, sha = line.split()
            mark_to_sha[int(m[1:])] = sha
    meta = {
        "version": GENERATOR_VERSION,
        "commits_requested": args.commits,
        "commits": h.count,
        "repo": repo,
        "big_file": BIG_FILE,
        "deep_file": DEEP_FILE,
        "deep_file_edits": h.deep_file_edits,
        "special": {k: mark_to_sha[v] for k, v in h.special.items()},
        "working_changes": counts,
    }
    with open(meta_path, "w") as f:
        json.dump(meta, f, indent=2)
    print(f"generate: done in {time.monotonic() - t0:.0f} s -> {repo}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
