// The selected commit: message, people, dates, parents, and either its changed files or its
// whole file tree (from which files can be extracted to a folder).

import { useMemo, useState } from "preact/hooks";
import { api, CommitDetails } from "../bridge";
import { toast } from "../toasts";
import { copyText } from "../actions/desktop";
import { commitFileMenu, treeFileMenu } from "../menus";
import { exactDate, nowSeconds, relativeDate } from "../logic/dates";
import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { filePathOf } from "../logic/files";
import { FileList, splitPath } from "./FileList";
import { CopyIcon, DownloadIcon, Spinner } from "./Icons";
import { ReadFailureNotice } from "./ReadFailureNotice";
import { VirtualList } from "./VirtualList";
import { withVisibleCr } from "../logic/visible-text";

// How git's verification of a signature reads in the details.
const SIGNATURE_WORDS = {
  good: "Good signature", bad: "Bad signature: the commit does not match it", unknown_key: "Signed with a key that cannot be checked",
  expired: "Signed, expired", revoked: "Signed with a revoked key", none: "Not signed",
} as const;

function Person({ label, name, email, time }: { label: string; name: string; email: string; time?: number }) {
  return (
    <div class="person">
      <div class="avatar" aria-hidden="true">{initials(name)}</div>
      <div class="person-text">
        <div><span class="person-name">{name}</span> <span class="muted">&lt;{email}&gt;</span></div>
        <div class="muted small">
          {label}
          {time ? <> · <span title={exactDate(time)}>{relativeDate(time, nowSeconds())}</span> · {exactDate(time)}</> : null}
        </div>
      </div>
    </div>
  );
}

function initials(name: string): string {
  const parts = name.trim().split(/\s+/).filter(Boolean);
  const letters = parts.length >= 2 ? parts[0][0] + parts[parts.length - 1][0] : (parts[0] ?? "?").slice(0, 2);
  return letters.toUpperCase();
}

function ordinal(n: number): string {
  return n === 1 ? "1st" : n === 2 ? "2nd" : n === 3 ? "3rd" : `${n}th`;
}

// A merge's files and diffs are its changes against one parent; the user picks which.
function ParentSwitch({ repo, d, parent }: { repo: Repo; d: CommitDetails; parent: number }) {
  return (
    <div class="parent-switch" data-testid="merge-parent-switch">
      <span class="muted small">Against</span>
      <span class="segmented small" role="group" aria-label="Show the merge's changes against">
        {d.parents.map((p, i) => (
          <button key={p} class={parent === i + 1 ? "active" : ""} aria-pressed={parent === i + 1} data-testid="merge-parent"
            title={`The changes this merge brings to its ${ordinal(i + 1)} parent, ${p}`}
            onClick={() => void repo.showMergeAgainst(i + 1)}>
            {ordinal(i + 1)} parent <code>{p.slice(0, 7)}</code>
          </button>
        ))}
      </span>
    </div>
  );
}

function Header({ repo, d }: { repo: Repo; d: CommitDetails }) {
  const sameCommitter = d.committer_name === d.author_name && d.committer_email === d.author_email;
  return (
    <div class="commit-header" data-testid="commit-details">
      <div class="commit-subject" data-testid="details-subject">{withVisibleCr(d.subject)}</div>
      {d.body && <pre class="commit-body" data-testid="details-body">{withVisibleCr(d.body)}</pre>}
      <Person label="authored" name={d.author_name} email={d.author_email} time={d.timestamp} />
      {!sameCommitter && <Person label="committed" name={d.committer_name} email={d.committer_email} />}
      <div class="meta-grid">
        <span class="muted">Commit</span>
        <span class="sha-line">
          <code data-testid="details-sha">{d.sha}</code>
          <button class="icon-btn" title="Copy the full hash" data-testid="copy-sha" onClick={() => void copyText(d.sha)}>
            <CopyIcon size={13} />
          </button>
        </span>
        {d.signature && d.signature.status !== "none" && (
          <>
            <span class="muted">Signature</span>
            <span class={`signature-badge sig-${d.signature.status}`} data-testid="details-signature" data-status={d.signature.status}
              title={d.signature.key ? `Key ${d.signature.key}` : undefined}>
              {SIGNATURE_WORDS[d.signature.status]}{d.signature.signer ? ` · ${d.signature.signer}` : ""}
            </span>
          </>
        )}
        <span class="muted">{d.parents.length === 1 ? "Parent" : "Parents"}</span>
        <span class="parents">
          {d.parents.length === 0 && <span class="muted">none (root commit)</span>}
          {d.parents.map((p) => (
            <button key={p} class="link sha-link" data-testid="details-parent" title={`Select ${p}`}
              onClick={() => void repo.selectCommit(p)}>
              {p.slice(0, 7)}
            </button>
          ))}
        </span>
      </div>
    </div>
  );
}

function FileTree({ repo, state, sha }: { repo: Repo; state: RepoState; sha: string }) {
  const [filter, setFilter] = useState("");
  const [extracting, setExtracting] = useState(false);
  const tree = state.fileTree;
  const checked = state.treeChecked;
  const f = filter.trim().toLowerCase();
  const shown = useMemo(() => (tree ?? []).filter((p) => !f || p.toLowerCase().includes(f)), [tree, f]);
  if (!tree && state.fileTreeError !== null)
    return <ReadFailureNotice testid="file-tree-error" title="Git could not list this commit's files." detail={state.fileTreeError} />;
  if (!tree) return <div class="placeholder"><Spinner /> Reading files…</div>;

  const toggle = (path: string) => {
    const next = new Set(checked);
    if (next.has(path)) next.delete(path);
    else next.add(path);
    repo.store.set({ treeChecked: next });
  };
  const allShownChecked = shown.length > 0 && shown.every((p) => checked.has(p));
  const toggleAll = () => {
    const next = new Set(checked);
    for (const p of shown) allShownChecked ? next.delete(p) : next.add(p);
    repo.store.set({ treeChecked: next });
  };

  const extract = async () => {
    const files = tree.filter((p) => checked.has(p));
    if (!files.length) return;
    const target = await api.selectFolderDialog();
    if (!target) return;
    setExtracting(true);
    try {
      const [ok, message] = (await api.extractFiles(repo.path, sha, files, target)).result;
      if (ok) toast("success", `Extracted ${files.length} file${files.length === 1 ? "" : "s"}`, `into ${target}`);
      else toast("error", "Extraction failed", message);
    } catch (error) {
      toast("error", "Extraction failed", String(error));
    } finally {
      setExtracting(false);
    }
  };

  const selectedPath = state.selectedFile?.source === "commit" ? state.selectedFile.path : null;
  const renderRow = (i: number) => {
    const path = shown[i];
    const parts = splitPath(path);
    return (
      <div key={path} class={`file-row tree-row${path === selectedPath ? " selected" : ""}`} data-testid="tree-row" data-path={path}
        onMouseDown={(e) => {
          if ((e.target as HTMLElement).tagName !== "INPUT") repo.selectFile({ path, source: "commit", sha });
        }}
        onContextMenu={(e) => treeFileMenu(repo, e as MouseEvent, path, sha)}>
        <input type="checkbox" checked={checked.has(path)} onChange={() => toggle(path)} data-testid="tree-check" />
        <span class="file-name">{parts.name}</span>
        <span class="file-dir">{parts.dir}</span>
      </div>
    );
  };

  return (
    <div class="tree-view" data-testid="file-tree">
      <div class="tree-tools">
        <input type="checkbox" checked={allShownChecked} onChange={toggleAll} title="Select all shown" data-testid="tree-check-all" />
        <input class="input small grow" placeholder={`Filter ${tree.length} files`} value={filter} data-testid="tree-filter"
          onInput={(e) => setFilter((e.currentTarget as HTMLInputElement).value)} spellcheck={false} />
        <button class="btn small" disabled={checked.size === 0 || extracting} onClick={extract} data-testid="extract-files"
          title="Write the checked files, as they are in this commit, into a folder">
          {extracting ? <Spinner /> : <DownloadIcon size={13} />} Extract{checked.size ? ` ${checked.size}` : ""}…
        </button>
      </div>
      <VirtualList count={shown.length} rowHeight={24} renderRow={renderRow} class="file-list" testid="tree-list" tabIndex={0} />
    </div>
  );
}

export function CommitDetailsPanel({ repo, state }: { repo: Repo; state: RepoState }) {
  const d = state.details;
  const sha = state.selection?.kind === "commit" ? state.selection.sha : "";
  if (state.detailsLoading && !d) return <div class="placeholder"><Spinner /> Reading commit…</div>;
  if (!d) return <div class="placeholder">No details for this commit.</div>;
  const selectedPath = state.selectedFile?.source === "commit" ? state.selectedFile.path : null;
  return (
    <div class="details-panel">
      <Header repo={repo} d={d} />
      <div class="segmented" role="tablist">
        <button class={state.detailsTab === "files" ? "active" : ""} data-testid="details-tab-files"
          onClick={() => repo.setDetailsTab("files")}>
          Changed files <span class="count-chip">{d.files.length}</span>
        </button>
        <button class={state.detailsTab === "tree" ? "active" : ""} data-testid="details-tab-tree"
          onClick={() => repo.setDetailsTab("tree")}>
          All files
        </button>
      </div>
      {state.detailsTab === "files" && d.parents.length > 1 && <ParentSwitch repo={repo} d={d} parent={state.diffParent} />}
      {state.detailsTab === "files" ? (
        d.files.length ? (
          <FileList files={d.files} testid="commit-files" inCommit selectedPath={selectedPath} pathOf={filePathOf}
            onSelect={(f) => repo.selectFile({ path: filePathOf(f), source: "commit", sha })}
            onContextMenu={(e, f) => commitFileMenu(repo, e, f, sha)} />
        ) : (
          <div class="placeholder small">
            {d.parents.length > 1 ? `This merge changes no files against its ${ordinal(state.diffParent)} parent.` : "This commit changes no files."}
          </div>
        )
      ) : (
        <FileTree repo={repo} state={state} sha={sha} />
      )}
    </div>
  );
}
