// The bar over a repository whose own configuration or hooks name programs git would run (its
// own, or those of a submodule or embedded repository git enters for it): what they are, which
// of them are new since the user trusted it, that they stay off until the user trusts it, and
// the way to trust it. A partial clone whose reads need contents git may not fetch meanwhile
// says so, and offers to fetch them once.

import { useEffect, useState } from "preact/hooks";
import { api, READ_FAILED_EVENT, type RepositoryTrust, type TrustReason } from "../bridge";
import { confirmDialog } from "../app-state";
import type { Repo } from "../repo";
import type { RepoState } from "../repo-state";
import { toast } from "../toasts";
import { WarnIcon } from "./Icons";

// What a reason switches off, in the words the bar uses.
export function kindOfReason(reason: TrustReason): string {
  const key = reason.key.toLowerCase();
  const [section] = key.split(".");
  const name = key.slice(key.lastIndexOf(".") + 1);
  if (key === "hook") return "hooks";
  if (key === "core.worktree") return "a work tree outside this folder";
  if (key === "safe.directory") return "a repository of another user";
  if (key === "submodule") return "repositories inside not read";
  if (section === "http" || section === "url" || (section === "remote" && (name === "proxy" || name === "proxyauthmethod")) ||
      (section === "credential" && name !== "helper")) return "connection settings";
  if (section === "filter" || section === "lfs") return "filters";
  if (section === "diff") return "diff drivers";
  if (section === "merge") return "merge drivers";
  if (key === "core.fsmonitor") return "a file system monitor";
  if (section === "credential" || key === "core.askpass") return "credential programs";
  if (section === "gpg") return "signing programs";
  if (["core.sshcommand", "core.gitproxy", "core.alternaterefscommand"].includes(key) ||
      ["remote", "url", "protocol"].includes(section)) return "remote commands";
  if (name === "editor" || section === "pager" || key === "core.pager" || key === "interactive.difffilter")
    return "editors and pagers";
  return "other programs";
}

export function kindsOfReasons(reasons: TrustReason[]): string[] {
  const kinds: string[] = [];
  for (const r of reasons) {
    const kind = kindOfReason(r);
    if (!kinds.includes(kind)) kinds.push(kind);
  }
  return kinds;
}

// Where an inner repository's reason comes from, relative to the opened repository.
function innerName(repoPath: string, reason: TrustReason): string | null {
  if (!reason.repository) return null;
  const prefix = repoPath.endsWith("/") ? repoPath : repoPath + "/";
  return reason.repository.startsWith(prefix) ? reason.repository.slice(prefix.length) : reason.repository;
}

function ReasonList({ reasons, repoPath }: { reasons: TrustReason[]; repoPath: string }) {
  return (
    <ul class="trust-reasons" data-testid="trust-reasons">
      {reasons.map((r, i) => {
        const inner = innerName(repoPath, r);
        return (
          <li key={i} data-key={r.key} data-new={r.new ? "true" : undefined}>
            {r.new && <span class="trust-new" data-testid="trust-new">new</span>}
            {inner !== null && <span class="trust-inner" title={r.repository}>in {inner}</span>}
            <code class="trust-key">{r.key === "hook" ? `hook ${r.value}` : r.key}</code>
            {r.key !== "hook" && <code class="trust-value">{r.value}</code>}
            <span class="trust-origin" title={r.origin}>{r.origin}</span>
          </li>
        );
      })}
    </ul>
  );
}

async function trustRepository(repo: Repo, trust: RepositoryTrust, done: () => void): Promise<void> {
  const ok = await confirmDialog({
    title: "Trust this repository?",
    confirmLabel: "Trust and run them",
    danger: true,
    wide: true,
    testid: "trust-dialog",
    body: (
      <>
        <p>
          From now on git runs these programs whenever Quorvel reads or changes this repository. Trust it only if you
          know where it comes from.
        </p>
        <ReasonList reasons={trust.reasons} repoPath={repo.path} />
      </>
    ),
  });
  if (!ok) return;
  try {
    const shown = trust.reasons.map((r) => `${r.key} ${r.value}`);
    const [saved, message] = (await api.setRepositoryTrust(repo.path, true, shown)).result;
    if (!saved) toast("error", "Could not trust the repository", message);
  } catch (error) {
    toast("error", "Could not trust the repository", String(error));
  }
  done();
  void repo.refresh();
}

async function fetchMissing(repo: Repo, done: () => void): Promise<void> {
  try {
    const [fetched, message] = (await api.fetchMissingObjects(repo.path)).result;
    if (!fetched) toast("error", "Could not fetch the missing contents", message);
  } catch (error) {
    toast("error", "Could not fetch the missing contents", String(error));
  }
  done();
  void repo.refresh();
}

export function TrustBar({ repo, state }: { repo: Repo; state: RepoState }) {
  const [trust, setTrust] = useState<RepositoryTrust | null>(null);
  const [open, setOpen] = useState(false);
  const [asked, setAsked] = useState(0);
  // Asked again whenever the repository was read again: its configuration may have changed.
  useEffect(() => {
    let current = true;
    api.getRepositoryTrust(repo.path).then(
      (answer) => current && setTrust(answer),
      () => current && setTrust(null),
    );
    return () => {
      current = false;
    };
  }, [repo.path, state.info, asked]);
  // And when one of its reads failed: a partial clone's missing contents show up that way.
  useEffect(() => {
    const failed = (event: Event) => {
      if ((event as CustomEvent<string>).detail === repo.path) setAsked((n) => n + 1);
    };
    window.addEventListener(READ_FAILED_EVENT, failed);
    return () => window.removeEventListener(READ_FAILED_EVENT, failed);
  }, [repo.path]);

  if (!trust || trust.trusted || trust.reasons.length === 0) return null;
  const kinds = kindsOfReasons(trust.reasons);
  const fresh = trust.reasons.filter((r) => r.new);
  const inner = trust.reasons.filter((r) => r.repository).length;
  const programs = trust.reasons.length === 1 ? "a program" : `${trust.reasons.length} programs`;
  return (
    <div class="op-banner trust-bar" data-testid="trust-bar">
      <WarnIcon size={16} />
      <div class="op-banner-text">
        <div class="op-banner-title">
          {fresh.length > 0 && fresh.length < trust.reasons.length
            ? "This repository names programs you have not seen: they are off until you trust it again"
            : "This repository is not trusted: the programs it names are off"}
        </div>
        <div class="op-banner-detail" data-testid="trust-summary">
          Its own configuration would have git run {programs} ({kinds.join(", ")})
          {inner === 0
            ? ""
            : inner < trust.reasons.length
              ? `, ${inner} of them in repositories inside it`
              : trust.reasons.length === 1
                ? ", in a repository inside it"
                : ", all in repositories inside it"}
          . Quorvel works with it as usual, without them,
          until you trust it.{" "}
          {fresh.length > 0 && fresh.length < trust.reasons.length && (
            <span data-testid="trust-new-summary">
              New since you trusted it: {fresh.map((r) => (r.key === "hook" ? `hook ${r.value}` : r.key)).join(", ")}.{" "}
            </span>
          )}
          <button class="link-btn" data-testid="trust-details" onClick={() => setOpen(!open)}>
            {open ? "Hide details" : "Show details"}
          </button>
        </div>
        {trust.missing_objects && (
          <div class="op-banner-detail" data-testid="trust-missing">
            Some file contents are not in this partial clone yet. git would fetch them from the remote by itself, which stays
            off until you trust the repository; you can also fetch them once now.
          </div>
        )}
        {open && <ReasonList reasons={trust.reasons} repoPath={repo.path} />}
      </div>
      <div class="op-banner-actions">
        {trust.missing_objects && (
          <button class="btn" data-testid="trust-fetch-missing" title="Fetch the contents this commit lacks from the remote"
            onClick={() => void fetchMissing(repo, () => setAsked(asked + 1))}>
            Fetch them
          </button>
        )}
        <button class="btn" data-testid="trust-repository" title="Let git run these programs for this repository"
          onClick={() => void trustRepository(repo, trust, () => setAsked(asked + 1))}>
          Trust this repository…
        </button>
      </div>
    </div>
  );
}
