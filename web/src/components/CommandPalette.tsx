// The command palette (Ctrl+Shift+P): type a few letters of a command's name, ↑/↓ to choose,
// Enter to run it on what is selected. The list is made when the palette opens, so it names
// the selection of that moment.

import { useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { activeRepo } from "../app-state";
import { paletteCommands, PaletteCommand, recentCommands, runPaletteCommand } from "../commands";
import { fuzzyMatch, rankEntries } from "../logic/palette";
import { ops } from "../ops-state";
import { useStore } from "../store";

function Highlighted({ text, query }: { text: string; query: string }) {
  const at = new Set(fuzzyMatch(query, text)?.positions ?? []);
  if (!at.size) return <>{text}</>;
  return <>{[...text].map((c, i) => (at.has(i) ? <b key={i}>{c}</b> : c))}</>;
}

function Palette() {
  const [commands] = useState<PaletteCommand[]>(() => paletteCommands(activeRepo()));
  const [before] = useState(() => document.activeElement as HTMLElement | null);
  const [query, setQuery] = useState("");
  const [active, setActive] = useState(0);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const recent = recentCommands();
  const shown = useMemo(() => rankEntries(commands, query, recent), [commands, query]);
  const at = Math.min(active, Math.max(0, shown.length - 1));

  useLayoutEffect(() => input.current?.focus(), []);
  useLayoutEffect(() => {
    list.current?.querySelector(".palette-item.active")?.scrollIntoView({ block: "nearest" });
  }, [at, shown]);

  const close = (restore: boolean) => {
    ops.set({ palette: false });
    if (restore && before?.isConnected) before.focus();
  };
  const run = (entry: PaletteCommand | undefined) => {
    if (!entry) return;
    // Back to where the user was first: the command may open a dialog that takes the focus.
    close(true);
    runPaletteCommand(entry);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") { e.preventDefault(); e.stopPropagation(); close(true); return; }
    if (e.key === "Enter") { e.preventDefault(); e.stopPropagation(); run(shown[at]); return; }
    const step = e.key === "ArrowDown" ? 1 : e.key === "ArrowUp" ? -1 : e.key === "PageDown" ? 8 : e.key === "PageUp" ? -8 : 0;
    if (!step || !shown.length) return;
    e.preventDefault();
    setActive(Math.max(0, Math.min(shown.length - 1, at + step)));
  };

  return (
    <div class="modal-backdrop palette-backdrop" onMouseDown={(e) => e.target === e.currentTarget && close(true)}>
      <div class="palette" role="dialog" aria-modal="true" aria-label="Command palette" data-testid="command-palette">
        <input ref={input} class="input palette-input" placeholder="Type a command…" value={query} spellcheck={false}
          role="combobox" aria-expanded="true" aria-controls="palette-list" aria-activedescendant={shown.length ? `palette-item-${at}` : undefined}
          data-testid="palette-input" onKeyDown={onKeyDown}
          onInput={(e) => { setQuery((e.currentTarget as HTMLInputElement).value); setActive(0); }} />
        <ul ref={list} id="palette-list" class="palette-list" role="listbox" data-testid="palette-list">
          {shown.map((c, i) => (
            <li key={c.id} id={`palette-item-${i}`} role="option" aria-selected={i === at} class={`palette-item${i === at ? " active" : ""}`}
              data-testid="palette-item" data-id={c.id} onMouseMove={() => i !== at && setActive(i)} onClick={() => run(c)}>
              <span class="palette-name"><Highlighted text={c.name} query={query} /></span>
              {c.context && <span class="palette-context">{c.context}</span>}
              {!query && recent.includes(c.id) && <span class="palette-recent">recent</span>}
              {c.shortcut && <span class="shortcut">{c.shortcut}</span>}
            </li>
          ))}
          {!shown.length && <li class="palette-empty" data-testid="palette-empty">No command matches “{query}”</li>}
        </ul>
      </div>
    </div>
  );
}

export function CommandPaletteHost() {
  const { palette } = useStore(ops);
  return palette ? <Palette /> : null;
}
