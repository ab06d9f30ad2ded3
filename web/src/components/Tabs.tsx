// One tab per open repository. Middle-click or the cross closes; drag to reorder.

import { app } from "../app-state";
import { closeTab, moveTab, setActiveTab } from "../actions/tabs";
import { tabMenu } from "../menus";
import type { Repo } from "../repo";
import { useStore, useStorePart } from "../store";
import { CloseIcon, DownloadIcon, PlusIcon, ThemeIcon, WarnIcon } from "./Icons";
import { showContextMenu } from "../app-state";
import type { ThemeChoice } from "../logic/view-prefs";
import { setSpellCheck, setTheme, viewPrefs } from "../view-prefs";
import { ops } from "../ops-state";
import { tabHints } from "../logic/tabs";
import { useMemo } from "preact/hooks";

function TabItem({ repo, index, active, hint }: { repo: Repo; index: number; active: boolean; hint: string }) {
  const state = useStore(repo.store);
  const info = state.info;
  const missing = info !== null && !info.valid;
  const name = info?.name || repo.path.split(/[\\/]/).filter(Boolean).pop() || repo.path;
  return (
    <div class={`tab${active ? " active" : ""}${missing ? " missing" : ""}`} role="tab" aria-selected={active}
      data-testid="tab" data-path={repo.path} title={repo.path} draggable
      onDragStart={(e) => e.dataTransfer?.setData("text/x-quorvel-tab", String(index))}
      onDragOver={(e) => e.preventDefault()}
      onDrop={(e) => {
        const from = Number(e.dataTransfer?.getData("text/x-quorvel-tab"));
        if (!Number.isNaN(from)) moveTab(from, index);
      }}
      onMouseDown={(e) => {
        if (e.button === 1) { e.preventDefault(); closeTab(index); }
        else if (e.button === 0) setActiveTab(index);
      }}
      onContextMenu={(e) => tabMenu(e as MouseEvent, index)}>
      {missing && <WarnIcon size={13} class="icon warn" />}
      <span class="tab-name" data-testid="tab-name">{name}</span>
      {hint && <span class="tab-hint" data-testid="tab-hint">{hint}</span>}
      {state.busy && <span class="tab-busy" />}
      <button class="tab-close" title="Close tab" data-testid="tab-close"
        onMouseDown={(e) => e.stopPropagation()} onClick={() => closeTab(index)}>
        <CloseIcon size={12} />
      </button>
    </div>
  );
}

export function TabBar() {
  const { tabs, active } = useStore(app);
  const hints = useMemo(() => tabHints(tabs.map((t) => t.path)), [tabs]);
  return (
    <nav class="tabbar" role="tablist" data-testid="tab-bar">
      <div class="brand" title="Quorvel">
        <svg width="18" height="18" viewBox="0 0 16 16" aria-hidden="true"><circle cx="8" cy="8" r="6.2" fill="none" stroke="var(--accent)" stroke-width="1.8" /><circle cx="8" cy="8" r="2.3" fill="var(--accent)" /><path d="M11.5 11.5 14.5 14.5" stroke="var(--accent)" stroke-width="1.8" stroke-linecap="round" /></svg>
      </div>
      <div class="tabs">
        {tabs.map((repo, i) => <TabItem key={repo.path} repo={repo} index={i} active={i === active} hint={hints[i]} />)}
      </div>
      <button class="tab-add" title="Open a repository (Ctrl+O)" data-testid="open-repository"
        onClick={() => app.set({ openDialog: true })}>
        <PlusIcon size={14} />
      </button>
      <button class="tab-add" title="Clone a repository (Ctrl+Shift+O)" data-testid="clone-repository"
        onClick={() => ops.set({ clone: true })}>
        <DownloadIcon size={14} />
      </button>
      <span class="grow" />
      <ThemeButton />
    </nav>
  );
}

const THEMES: [ThemeChoice, string][] = [["system", "Follow the desktop"], ["light", "Light"], ["dark", "Dark"]];

// The theme follows the desktop unless the user forces one; the menu marks the choice.
function ThemeButton() {
  const theme = useStorePart(viewPrefs, (p) => p.theme);
  const spellCheck = useStorePart(viewPrefs, (p) => p.spellCheck);
  const name = THEMES.find(([t]) => t === theme)?.[1] ?? "";
  return (
    <button class="tab-add" title={`Theme: ${name.toLowerCase()}`} data-testid="theme-menu" data-theme-choice={theme}
      onClick={(e) => showContextMenu(e as MouseEvent, [
        ...THEMES.map(([choice, label]) => ({
          label, shortcut: choice === theme ? "✓" : undefined, testid: `theme-${choice}`, action: () => setTheme(choice),
        })),
        { separator: true, label: "" },
        { label: "Check the spelling of commit messages", shortcut: spellCheck ? "✓" : undefined, testid: "setting-spell-check",
          action: () => setSpellCheck(!spellCheck) },
      ])}>
      <ThemeIcon size={14} />
    </button>
  );
}
