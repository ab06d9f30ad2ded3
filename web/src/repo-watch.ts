// The window follows the disk: the active repository is watched (watch_repository), and what
// changes outside (an editor, a terminal, a script) is read again at once. The refresh already
// does the least work (the graph and side panel only when a reference moved; the header's own
// reads only when a reference or the configuration did). Tabs in the background are not
// watched: they are read again when shown. Quorvel's own changes are left out by the bridge,
// since the page reads the repository again after each of them anyway.

import { api, onBridgeEvent } from "./bridge";
import { activeRepo, app } from "./app-state";
import { toast } from "./toasts";

interface Watch {
  path: string;
  id: number | null;
  ended: boolean;
}

let watch: Watch | null = null;
const noticed = new Set<string>();

function stop(): void {
  const w = watch;
  watch = null;
  if (!w) return;
  w.ended = true;
  if (w.id !== null) void api.cancelOperation(w.id).catch(() => undefined);
}

function start(path: string): void {
  const w: Watch = { path, id: null, ended: false };
  watch = w;
  api.watchRepository
    .start(path)
    .then((started) => {
      w.id = started.id;
      if (w.ended) void api.cancelOperation(started.id).catch(() => undefined);
      // A watch that ends by itself (the folder is no repository any more) is not started again
      // until the tab is shown anew.
      return started.answer;
    })
    .catch(() => undefined);
}

function follow(): void {
  const path = activeRepo()?.path ?? null;
  if (path === (watch?.path ?? null)) return;
  stop();
  if (path) start(path);
}

let following = false;

export function followActiveRepository(): void {
  if (following) return;
  following = true;
  onBridgeEvent((event) => {
    const w = watch;
    if (!w || event.id !== w.id) return;
    if ("changed" in event) {
      const repo = activeRepo();
      if (repo && repo.path === w.path) void repo.refresh();
    } else if ("notice" in event && !noticed.has(w.path)) {
      noticed.add(w.path);
      toast("info", event.notice);
    }
  });
  app.subscribe(follow);
  window.addEventListener("pagehide", stop);
  follow();
}
