// Searching the history above the graph: a field chooser (message, author, hash, content, path),
// the found commits marked in the graph with next / previous, or listed when many are further
// down than the graph has read. In "go to" mode a hash or ref name selects its commit at once.
// Escape closes the bar and clears the marks. Message, author and content searches show their
// commits as git finds them, the count rising; a key typed while one runs cancels it.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "preact/hooks";
import { api, CommitEntry, onBridgeEvent, SearchField } from "../bridge";
import { exactDate, nowSeconds, relativeDate } from "../logic/dates";
import type { Repo } from "../repo";
import { toast } from "../toasts";
import { goToCommit } from "../explore-state";
import { CloseIcon, Spinner } from "./Icons";
import { withVisibleCr } from "../logic/visible-text";

const FIELDS: { field: SearchField; label: string }[] = [
  { field: "message", label: "Message" },
  { field: "author", label: "Author" },
  { field: "sha", label: "Hash or ref" },
  { field: "content", label: "Content" },
  { field: "path", label: "Path" },
];

interface Found {
  query: string;
  field: SearchField;
  commits: CommitEntry[];
}

const TYPING_PAUSE_MS = 300;

export function SearchBar({ repo, mode }: { repo: Repo; mode: "search" | "goto" }) {
  const [query, setQuery] = useState("");
  const [field, setField] = useState<SearchField>(mode === "goto" ? "sha" : "message");
  const [found, setFound] = useState<Found | null>(null);
  const [index, setIndex] = useState(0);
  const [asList, setAsList] = useState(false);
  const [loading, setLoading] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  // The running search: its id once the bridge gave it, and whether it was given up.
  const running = useRef<{ id: number | null; cancelled: boolean } | null>(null);
  const now = useMemo(() => nowSeconds(), [found]);

  // Before the first paint, so nothing typed into the new bar can come first and be selected
  // (then overwritten by the next key); a field already being typed in keeps its text.
  useLayoutEffect(() => {
    const el = input.current;
    if (el && document.activeElement !== el) {
      el.focus();
      el.select();
    }
    if (mode === "goto") setField("sha");
  }, [mode]);

  const close = () => repo.store.set({ searchOpen: null, searchHits: null });

  const show = (commits: CommitEntry[], i: number) => {
    const c = commits[i];
    if (!c) return;
    setIndex(i);
    void repo.selectCommit(c.sha);
  };

  // Enter: the next match of the search shown, or the search now.
  const run = async () => {
    const text = query;
    if (!text.trim()) return;
    if (found && found.query === text && found.field === field) {
      show(found.commits, (index + 1) % Math.max(1, found.commits.length));
      return;
    }
    await searchFor(text, field);
  };

  const searchFor = async (text: string, field: SearchField) => {
    window.clearTimeout(typed.current);
    cancelRunning();
    const search = { id: null as number | null, cancelled: false };
    running.current = search;
    setLoading(true);
    // Matches that came before the bridge gave the call's id are kept by id until it is known.
    const early = new Map<number, CommitEntry[]>();
    const partial: CommitEntry[] = [];
    const stopListening = onBridgeEvent((event) => {
      if (!("matches" in event) || search.cancelled) return;
      if (search.id === null) {
        early.set(event.id, [...(early.get(event.id) ?? []), ...event.matches]);
        return;
      }
      if (event.id !== search.id) return;
      partial.push(...event.matches);
      showPartial([...partial]);
    });
    const showPartial = (commits: CommitEntry[]) => {
      if (mode === "goto" || !commits.length) return;
      setFound({ query: text, field, commits });
      repo.store.set({ searchHits: new Set(commits.map((c) => c.sha)) });
    };
    try {
      const started = await api.searchCommits.start(repo.path, text, field);
      search.id = started.id;
      if (search.cancelled) void api.cancelOperation(started.id).catch(() => undefined);
      partial.push(...(early.get(started.id) ?? []));
      if (partial.length) showPartial([...partial]);
      const commits = await started.answer;
      if (search.cancelled) return;
      if (mode === "goto") {
        if (commits.length) {
          close();
          void goToCommit(repo, commits[0].sha);
        } else {
          toast("info", `No commit is named “${text}”.`);
        }
        return;
      }
      setFound({ query: text, field, commits });
      repo.store.set({ searchHits: new Set(commits.map((c) => c.sha)) });
      // Results the graph has not read yet would be invisible there: list them instead.
      const loaded = repo.state.layout?.index;
      setAsList(commits.some((c) => !loaded?.has(c.sha)));
      if (commits.length) show(commits, 0);
    } catch (error) {
      if (!search.cancelled) toast("error", "The search failed", String(error));
    } finally {
      stopListening();
      if (running.current === search) {
        running.current = null;
        setLoading(false);
      }
    }
  };

  // A new key makes the running search's answer stale: it is cancelled, and what it found so far
  // stays marked until the next search answers.
  const cancelRunning = () => {
    const search = running.current;
    if (!search) return;
    search.cancelled = true;
    running.current = null;
    setLoading(false);
    if (search.id !== null) void api.cancelOperation(search.id).catch(() => undefined);
  };

  // The history is searched as the user types, once the typing pauses (a key typed meanwhile
  // cancels the search that runs, see onInput).
  const typed = useRef(0);
  useEffect(() => {
    if (mode !== "search") return;
    window.clearTimeout(typed.current);
    const text = query;
    if (text.trim().length < 2 || (found && found.query === text && found.field === field)) return;
    typed.current = window.setTimeout(() => void searchFor(text, field), TYPING_PAUSE_MS);
    return () => window.clearTimeout(typed.current);
  }, [query, field]);

  const step = (by: number) => {
    if (!found?.commits.length) return;
    const n = found.commits.length;
    show(found.commits, (index + by + n) % n);
  };

  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === "Escape") close();
    else if (e.key === "Enter" && e.shiftKey) step(-1);
    else if (e.key === "Enter") void run();
    else if (e.key === "F3") step(e.shiftKey ? -1 : 1);
    else return;
    e.preventDefault();
    e.stopPropagation();
  };

  const count = found?.commits.length ?? 0;
  return (
    <div class="search-bar" data-testid="search-bar" onKeyDown={onKeyDown}>
      <div class="search-row">
        <select class="input small" value={field} data-testid="search-field" title="What to search"
          onChange={(e) => { setField((e.target as HTMLSelectElement).value as SearchField); setFound(null); }}>
          {FIELDS.map((f) => <option key={f.field} value={f.field}>{f.label}</option>)}
        </select>
        <input ref={input} class="input small search-input" value={query} data-testid="search-input" spellcheck={false}
          placeholder={mode === "goto" ? "Go to a commit: hash or branch, tag…" : "Search the history of every branch"}
          onInput={(e) => { cancelRunning(); setQuery((e.target as HTMLInputElement).value); }} />
        {loading && <Spinner />}
        {mode === "search" && found && (
          <span class="search-count muted small" data-testid="search-count">
            {count === 0 ? "No commits found" : `${index + 1} of ${count}${count >= 300 ? "+" : ""}`}
          </span>
        )}
        {mode === "search" && (
          <>
            <button class="btn small" disabled={!count} title="Previous (Shift+Enter)" data-testid="search-previous" onClick={() => step(-1)}>↑</button>
            <button class="btn small" disabled={!count} title="Next (Enter)" data-testid="search-next" onClick={() => step(1)}>↓</button>
            <label class="search-list-toggle small" title="Show the found commits as a list">
              <input type="checkbox" checked={asList} data-testid="search-as-list" onChange={(e) => setAsList((e.target as HTMLInputElement).checked)} /> List
            </label>
          </>
        )}
        <button class="icon-btn" title="Close (Escape)" data-testid="search-close" onClick={close}><CloseIcon /></button>
      </div>
      {mode === "search" && asList && found && count > 0 && (
        <div class="search-results" data-testid="search-results">
          {found.commits.map((c, i) => (
            <div key={c.sha} class={`search-result${i === index ? " selected" : ""}`} data-testid="search-result" data-sha={c.sha}
              onMouseDown={() => show(found.commits, i)}>
              <span class="sha">{c.short_sha}</span>
              <span class="subject">{withVisibleCr(c.subject)}</span>
              <span class="muted">{c.author_name}</span>
              <span class="muted" title={exactDate(c.timestamp)}>{relativeDate(c.timestamp, now)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
