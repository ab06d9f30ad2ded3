// The page: tab bar, one view per open repository (inactive ones stay mounted but hidden, so
// each keeps its scroll position and selection), and the shared overlays.

import { useEffect } from "preact/hooks";
import { activeRepo, app } from "./app-state";
import { openRepository, restoreTabs } from "./actions/tabs";
import { forgetRecent, viewPrefs } from "./view-prefs";
import { useKeymap } from "./key-commands";
import { ContextMenuHost } from "./components/ContextMenu";
import { ModalHost } from "./components/Modal";
import { OpenRepositoryDialog, OpenRepositoryForm } from "./components/OpenRepository";
import { RepoView } from "./components/RepoView";
import { TabBar } from "./components/Tabs";
import { Toasts } from "./components/Toasts";
import { SignInDialog } from "./components/SignInDialog";
import { OperationOverlays } from "./components/Shortcuts";
import { ExploreHost } from "./components/ExploreHost";
import { CommandPaletteHost } from "./components/CommandPalette";
import { CloseIcon, DownloadIcon, FolderIcon } from "./components/Icons";
import { ops } from "./ops-state";
import { toast } from "./toasts";
import { applyPatchFile } from "./actions/recover";
import { followActiveRepository } from "./repo-watch";
import { useStore, useStorePart } from "./store";

// With no tab open the welcome screen is the open form: "+" and Ctrl+O focus its path field
// rather than stacking a second form on top of it.
function Welcome({ focus }: { focus: boolean }) {
  return (
    <div class="welcome" data-testid="welcome">
      <div class="welcome-card">
        <svg width="44" height="44" viewBox="0 0 16 16" aria-hidden="true"><circle cx="8" cy="8" r="6.2" fill="none" stroke="var(--accent)" stroke-width="1.4" /><circle cx="8" cy="8" r="2.3" fill="var(--accent)" /><path d="M11.5 11.5 14.5 14.5" stroke="var(--accent)" stroke-width="1.4" stroke-linecap="round" /></svg>
        <h1>Quorvel</h1>
        <p class="muted">Open a Git repository to browse its history, inspect commits and commit your changes.</p>
        <RecentRepositories />
        <OpenRepositoryForm key={focus ? "focused" : "idle"} autoFocus={focus} />
        <button type="button" class="btn btn-wide welcome-clone" data-testid="welcome-clone" onClick={() => ops.set({ clone: true })}>
          <DownloadIcon /> Clone a repository…
        </button>
        <p class="muted small shortcuts">Ctrl+O open · Ctrl+W close tab · Ctrl+Tab next tab · F5 refresh · ↑↓ move in lists · Ctrl+Enter commit · F1 all shortcuts</p>
      </div>
    </div>
  );
}

// The repositories opened lately, newest first: a click or Enter opens one; the arrow keys
// move between them; Delete (or the cross) takes one off the list.
function RecentRepositories() {
  const recent = useStorePart(viewPrefs, (p) => p.recent);
  if (!recent.length) return null;
  const onKeyDown = (e: KeyboardEvent) => {
    const path = (document.activeElement as HTMLElement | null)?.dataset.path;
    if (e.key === "Delete" && path) {
      e.preventDefault();
      forgetRecent(path);
      return;
    }
    if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
    const items = [...(e.currentTarget as HTMLElement).querySelectorAll<HTMLElement>(".recent-item")];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const next = items[Math.max(0, Math.min(items.length - 1, at + (e.key === "ArrowDown" ? 1 : -1)))];
    if (next) {
      e.preventDefault();
      next.focus();
    }
  };
  return (
    <div class="recent" data-testid="recent-repositories">
      <div class="recent-title">Recent repositories</div>
      <ul class="recent-list" onKeyDown={onKeyDown}>
        {recent.map((path) => (
          <li key={path}>
            <button type="button" class="recent-item" data-testid="recent-repository" data-path={path} title={`Open ${path}`}
              onClick={() => void openRepository(path)}>
              <FolderIcon size={15} />
              <span class="recent-text">
                <span class="recent-name">{baseName(path)}</span>
                {/* Marks around the path keep its slashes in place in the right-to-left box that
                    cuts long paths at their start. */}
                <span class="recent-path">{`\u200e${path}\u200e`}</span>
              </span>
            </button>
            <button type="button" class="icon-btn recent-forget" title="Remove from this list (Delete)" data-testid="recent-forget"
              onClick={() => forgetRecent(path)}>
              <CloseIcon size={12} />
            </button>
          </li>
        ))}
      </ul>
    </div>
  );
}

function baseName(path: string): string {
  return path.split(/[\\/]/).filter(Boolean).pop() ?? path;
}

// Coming back to the window: the repository may have changed in a terminal or editor.
function useRefreshOnFocus() {
  useEffect(() => {
    let last = 0;
    const onFocus = () => {
      const now = Date.now();
      if (now - last < 1500) return;
      last = now;
      void activeRepo()?.refresh();
    };
    window.addEventListener("focus", onFocus);
    const onVisible = () => document.visibilityState === "visible" && onFocus();
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, []);
}

// A patch file dropped on the window: WebKitGTK hands the page the file's address in the drop's
// uri-list (a File alone carries no path), and the page offers to apply it to the open repository.
function usePatchDrop() {
  useEffect(() => {
    const carriesFiles = (e: DragEvent) => !!e.dataTransfer && [...e.dataTransfer.types].some((t) => t === "Files" || t === "text/uri-list");
    const onDragOver = (e: DragEvent) => {
      if (carriesFiles(e)) e.preventDefault(); // the window would otherwise open the file as a page
    };
    const onDrop = (e: DragEvent) => {
      if (!carriesFiles(e)) return;
      e.preventDefault();
      const repo = activeRepo();
      const uri = (e.dataTransfer?.getData("text/uri-list") ?? "").split(/\r?\n/).find((l) => l.startsWith("file://"));
      if (!repo || !uri) {
        toast("info", "Drop a patch file on an open repository", "Or use Apply a patch… in the Reflog menu of the toolbar.");
        return;
      }
      const file = decodeURIComponent(new URL(uri).pathname);
      void applyPatchFile(repo, file);
    };
    window.addEventListener("dragover", onDragOver);
    window.addEventListener("drop", onDrop);
    return () => {
      window.removeEventListener("dragover", onDragOver);
      window.removeEventListener("drop", onDrop);
    };
  }, []);
}

export function App() {
  const state = useStore(app);
  useKeymap();
  useRefreshOnFocus();
  usePatchDrop();
  useEffect(() => {
    followActiveRepository();
    void restoreTabs().finally(() => {
      document.body.dataset.ready = "true";
    });
  }, []);

  return (
    <div class="app">
      <TabBar />
      <main class="app-main">
        {state.tabs.map((repo, i) => <RepoView key={repo.path} repo={repo} active={i === state.active} />)}
        {state.started && state.tabs.length === 0 && <Welcome focus={state.openDialog} />}
      </main>
      {state.openDialog && state.tabs.length > 0 && <OpenRepositoryDialog />}
      <ExploreHost />
      <OperationOverlays />
      <ModalHost />
      <ContextMenuHost />
      <CommandPaletteHost />
      <SignInDialog />
      <Toasts />
    </div>
  );
}
