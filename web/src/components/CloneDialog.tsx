// Cloning: the address, the parent folder (typed or picked), and the folder name, derived from
// the address until the user changes it. "Test connection" asks the remote without cloning. A
// successful clone opens in a new tab.

import { useEffect, useRef, useState } from "preact/hooks";
import { api } from "../bridge";
import { openRepository } from "../actions/tabs";
import { toast } from "../toasts";
import { ops } from "../ops-state";
import { useStore } from "../store";
import { nameFromUrl } from "../logic/names";
import { CheckIcon, FolderIcon, Spinner, WarnIcon } from "./Icons";
import { CANCELLED, runWatched } from "../remote-ops";
import { OperationProgress } from "./OperationProgress";

type Probe = { state: "idle" } | { state: "running" } | { state: "ok"; text: string } | { state: "failed"; text: string };

function CloneDialog() {
  const [url, setUrl] = useState("");
  const [parent, setParent] = useState("");
  const [name, setName] = useState("");
  const [nameEdited, setNameEdited] = useState(false);
  const [probe, setProbe] = useState<Probe>({ state: "idle" });
  const [cloning, setCloning] = useState(false);
  const [error, setError] = useState("");
  const urlInput = useRef<HTMLInputElement>(null);
  const close = () => !cloning && ops.set({ clone: false });

  useEffect(() => {
    urlInput.current?.focus();
    // A sensible default parent: the folder the program was started in.
    api.getCurrentCwd().then((cwd) => setParent((p) => p || cwd), () => undefined);
    const onKey = (e: KeyboardEvent) => e.key === "Escape" && close();
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  const effectiveName = nameEdited ? name : nameFromUrl(url);
  const canClone = url.trim() !== "" && parent.trim() !== "" && effectiveName.trim() !== "" && !cloning;

  const test = async () => {
    setProbe({ state: "running" });
    try {
      const [ok, text] = (await runWatched("clone-test", "Test connection", () => api.testConnection.start(url.trim()))).result;
      setProbe(ok ? { state: "ok", text } : { state: "failed", text });
    } catch (e) {
      setProbe({ state: "failed", text: String(e) });
    }
  };

  const browse = async () => {
    try {
      const folder = await api.selectFolderDialog();
      if (folder) setParent(folder);
    } catch (e) {
      toast("error", "Could not show the folder picker", String(e));
    }
  };

  const clone = async () => {
    if (!canClone) return;
    setCloning(true);
    setError("");
    try {
      const [ok, text, clonedPath] = (await runWatched("clone", "Clone", () =>
        api.cloneRepo.start(url.trim(), parent.trim(), effectiveName.trim()))).result;
      if (!ok && text === CANCELLED) {
        toast("info", "Clone cancelled", "Nothing was left in the folder.");
        return;
      }
      if (!ok) {
        setError(text || "git reported a failure without a message.");
        return;
      }
      ops.set({ clone: false });
      toast("success", `Cloned ${effectiveName.trim()}`, clonedPath);
      await openRepository(clonedPath);
    } catch (e) {
      setError(String(e));
    } finally {
      setCloning(false);
    }
  };

  return (
    <div class="modal-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close()}>
      <form class="modal wide" role="dialog" aria-modal="true" data-testid="clone-dialog"
        onSubmit={(e) => { e.preventDefault(); void clone(); }}>
        <h2 class="modal-title">Clone a repository</h2>
        <div class="form">
          <label class="field">
            <span class="field-label">Address</span>
            <div class="field-line">
              <input ref={urlInput} class="input mono grow" value={url} placeholder="https://host/owner/project.git or /path/to/repo.git"
                spellcheck={false} autocomplete="off" data-testid="clone-url" disabled={cloning}
                onInput={(e) => { setUrl((e.currentTarget as HTMLInputElement).value); setProbe({ state: "idle" }); }} />
              <button type="button" class="btn" disabled={!url.trim() || probe.state === "running" || cloning} data-testid="clone-test"
                onClick={() => void test()}>
                {probe.state === "running" ? <Spinner /> : null} Test connection
              </button>
            </div>
          </label>
          {probe.state === "ok" && <div class="probe ok" data-testid="clone-test-result" data-ok="true"><CheckIcon size={13} /> {probe.text}</div>}
          {probe.state === "failed" && (
            <div class="probe failed" data-testid="clone-test-result" data-ok="false"><WarnIcon size={13} /><pre class="git-text">{probe.text.trim() || "The connection failed."}</pre></div>
          )}
          <label class="field">
            <span class="field-label">Parent folder</span>
            <div class="field-line">
              <input class="input mono grow" value={parent} spellcheck={false} autocomplete="off" data-testid="clone-parent" disabled={cloning}
                onInput={(e) => setParent((e.currentTarget as HTMLInputElement).value)} />
              <button type="button" class="btn" data-testid="clone-browse" disabled={cloning} onClick={() => void browse()}>
                <FolderIcon size={14} /> Choose…
              </button>
            </div>
          </label>
          <label class="field">
            <span class="field-label">Folder name</span>
            <input class="input mono" value={effectiveName} spellcheck={false} autocomplete="off" data-testid="clone-name" disabled={cloning}
              onInput={(e) => { setName((e.currentTarget as HTMLInputElement).value); setNameEdited(true); }} />
          </label>
          {parent.trim() && effectiveName.trim() && (
            <div class="muted small" data-testid="clone-target">Clones into {parent.trim().replace(/[\\/]+$/, "")}/{effectiveName.trim()}</div>
          )}
          {error && <pre class="git-text error" data-testid="clone-error">{error.trim()}</pre>}
          <OperationProgress place="clone" />
        </div>
        <div class="modal-actions">
          <button type="button" class="btn btn-cancel" data-testid="clone-cancel" disabled={cloning} onClick={close}>Cancel</button>
          <button type="submit" class="btn btn-primary" data-testid="clone-start" disabled={!canClone}>
            {cloning ? <><Spinner /> Cloning…</> : "Clone"}
          </button>
        </div>
      </form>
    </div>
  );
}

export function CloneDialogHost() {
  const { clone } = useStore(ops);
  return clone ? <CloneDialog /> : null;
}
