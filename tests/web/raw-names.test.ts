import { test } from "node:test";
import assert from "node:assert/strict";
import { RawNames } from "../../web/src/logic/raw-names";

// A name that is not UTF-8 is shown with U+FFFD; what goes back to an operation is its bytes,
// learnt from the lists, per repository, and never a guess between two names that look alike.

const b64 = (bytes: number[]) => btoa(String.fromCharCode(...bytes));
const cafe = b64([0x63, 0x61, 0x66, 0xe9]); // "caf\xe9"
const cafe8 = b64([0x63, 0x61, 0x66, 0xe8]); // "caf\xe8", shown the same
const shown = "caf\uFFFD";

test("names learnt from each list go back as their bytes, in their own repository only", () => {
  const cases: { op: string; answer: unknown }[] = [
    { op: "get_status_files", answer: { unstaged: [{ path: shown, status: "M", name: shown, path_bytes: cafe }], staged: [] } },
    { op: "get_commit_details", answer: { sha: "x", files: [{ status: "M", path: shown, name: shown, path_bytes: cafe }] } },
    { op: "get_compare_files", answer: [{ status: "M", path: shown, name: shown, path_bytes: cafe }] },
    { op: "get_file_history", answer: [{ sha: "x", path: shown, status: "M", path_bytes: cafe }] },
  ];
  for (const c of cases) {
    const names = new RawNames();
    names.learnFrom(c.op, "/repo", c.answer);
    assert.deepEqual(names.file("/repo", shown), { bytes: cafe }, c.op);
    assert.equal(names.file("/other", shown), shown, c.op);
    assert.equal(names.file("/repo", "plain.txt"), "plain.txt", c.op);
  }
});

test("a rename's entry gives the new name's bytes; a folder's bytes come from its info", () => {
  const names = new RawNames();
  const renamed = b64([...Array.from("old.txt\t", (c) => c.charCodeAt(0)), 0x63, 0x61, 0x66, 0xe9]);
  names.learnFrom("get_commit_details", "/repo", { files: [{ status: "R", path: `old.txt\t${shown}`, name: shown, path_bytes: renamed }] });
  assert.deepEqual(names.file("/repo", shown), { bytes: cafe });
  names.learnFrom("get_repo_info", `/x/${shown}`, { valid: true, path: `/x/${shown}`, path_bytes: b64([0x2f, 0x78, 0x2f, 0x63, 0x61, 0x66, 0xe9]) });
  assert.deepEqual(names.folder(`/x/${shown}`), { bytes: b64([0x2f, 0x78, 0x2f, 0x63, 0x61, 0x66, 0xe9]) });
});

test("two names that look alike are sent as shown, for the engine to refuse", () => {
  const names = new RawNames();
  names.learnFile("/repo", shown, cafe);
  names.learnFile("/repo", shown, cafe);
  assert.deepEqual(names.file("/repo", shown), { bytes: cafe });
  names.learnFile("/repo", shown, cafe8);
  assert.equal(names.file("/repo", shown), shown);
  names.learnFile("/repo", shown, cafe);
  assert.equal(names.file("/repo", shown), shown, "once ambiguous, it stays so");
});

test("a folder the window gives as bytes is shown as text, named by its bytes, and kept for the next start", () => {
  const folderBytes = b64([0x2f, 0x72, 0x2f, 0x63, 0x61, 0x66, 0xe9]); // "/r/caf\xe9"
  const names = new RawNames();
  assert.equal(names.shownAnswer("select_folder_dialog", { bytes: folderBytes }), `/r/${shown}`);
  assert.deepEqual(names.shownAnswer("take_requested_folders", ["/plain", { bytes: folderBytes }]), ["/plain", `/r/${shown}`]);
  assert.equal(names.shownAnswer("select_folder_dialog", null), null);
  assert.deepEqual(names.folder(`/r/${shown}`), { bytes: folderBytes });
  assert.deepEqual(names.foldersAmong(["/plain", `/r/${shown}`]), { [`/r/${shown}`]: folderBytes });

  const next = new RawNames();
  next.learnFolders({ [`/r/${shown}`]: folderBytes, odd: 3 });
  assert.deepEqual(next.folder(`/r/${shown}`), { bytes: folderBytes });
  assert.equal(next.folder("odd"), "odd");
});

test("a commit's tree keeps plain names and gives the text of one that is not UTF-8, remembered", () => {
  const names = new RawNames();
  assert.deepEqual(names.shownTree("/repo", ["a.txt", { path: shown, path_bytes: cafe }, "z/b.txt"]), ["a.txt", shown, "z/b.txt"]);
  assert.deepEqual(names.file("/repo", shown), { bytes: cafe });
});
