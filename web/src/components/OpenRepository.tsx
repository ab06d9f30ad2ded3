// Opening a repository: the native folder picker, or a path typed (or pasted) by hand.

import { useEffect, useRef, useState } from "preact/hooks";
import { api } from "../bridge";
import { app } from "../app-state";
import { createRepositoryHere, openRepository } from "../actions/tabs";
import { toast } from "../toasts";
import { FolderIcon, Spinner } from "./Icons";

export function OpenRepositoryForm({ autoFocus = true }: { autoFocus?: boolean }) {
  const [path, setPath] = useState("");
  const [busy, setBusy] = useState(false);
  const [notRepository, setNotRepository] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (autoFocus) input.current?.focus();
  }, []);

  const open = async (folder: string) => {
    if (!folder.trim() || busy) return;
    setBusy(true);
    try {
      setNotRepository((await openRepository(folder)) ? null : folder.trim());
    } catch (error) {
      toast("error", "Could not open the repository", String(error));
    } finally {
      setBusy(false);
    }
  };

  const browse = async () => {
    try {
      const folder = await api.selectFolderDialog();
      if (folder) await open(folder);
    } catch (error) {
      toast("error", "Could not show the folder picker", String(error));
    }
  };

  return (
    <form class="open-form" onSubmit={(e) => { e.preventDefault(); void open(path); }}>
      <div class="open-row">
        <input ref={input} class="input path-input" type="text" placeholder="/path/to/repository" value={path}
          spellcheck={false} autocomplete="off" data-testid="repo-path-input"
          onInput={(e) => { setPath((e.currentTarget as HTMLInputElement).value); setNotRepository(null); }} />
        <button type="submit" class="btn btn-primary" disabled={!path.trim() || busy} data-testid="repo-path-open">
          {busy ? <Spinner /> : "Open"}
        </button>
      </div>
      {notRepository && (
        <div class="open-create" data-testid="create-repo-offer">
          <span class="muted">{notRepository} is not a repository.</span>
          <button type="button" class="btn" data-testid="create-repo-here" disabled={busy}
            onClick={async () => { setBusy(true); try { if (await createRepositoryHere(notRepository)) setNotRepository(null); } finally { setBusy(false); } }}>
            Create a repository here
          </button>
        </div>
      )}
      <div class="open-or">or</div>
      <button type="button" class="btn btn-wide" onClick={browse} data-testid="browse-folder">
        <FolderIcon /> Choose a folder…
      </button>
    </form>
  );
}

export function OpenRepositoryDialog() {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && app.set({ openDialog: false });
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);
  return (
    <div class="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && app.set({ openDialog: false })}>
      <div class="modal" role="dialog" aria-modal="true" data-testid="open-dialog">
        <h2 class="modal-title">Open a repository</h2>
        <OpenRepositoryForm />
      </div>
    </div>
  );
}
