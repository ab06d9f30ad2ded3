// The one list of keyboard shortcuts: what the keys are, what they do, and which key presses
// match. The key handler (key-commands.ts), the shortcuts overlay and the menus all read it.

export type Command =
  | "refresh" | "commit" | "commitAndPush" | "stageSelected" | "unstageSelected" | "open" | "clone"
  | "nextTab" | "previousTab" | "goToTab" | "closeTab" | "createBranch" | "fetch" | "pull" | "push" | "stash" | "undo" | "help"
  | "search" | "goToCommit" | "fileHistory" | "blame" | "palette";

// A key press as the keymap sees it.
export interface KeyPress {
  key: string;
  ctrl: boolean; // Ctrl, or Cmd on a Mac
  shift: boolean;
  alt?: boolean;
  typing: boolean; // in a text field
  inCommitBox: boolean; // the commit box handles Ctrl+Enter itself
}

interface Chord {
  matches: (k: KeyPress) => boolean;
  evenWithOverlay?: boolean; // also while a dialog or overlay is open
}

export interface KeyBinding {
  keys: string; // as shown, alternatives separated by " / "
  what: string;
  command?: Command; // none: the list or view in focus handles the keys itself
  name?: string; // the command's name in the command palette (none: not listed there)
  chords?: Chord[];
  needsRepo?: boolean; // does nothing without an open repository
}

const letter = (k: KeyPress, l: string) => k.key.toLowerCase() === l;
const ctrlLetter = (l: string, shift: boolean) => (k: KeyPress) => k.ctrl && k.shift === shift && !k.alt && letter(k, l);

export const KEYMAP: KeyBinding[] = [
  { keys: "F5 / Ctrl+R", what: "Refresh the repository", command: "refresh", name: "Refresh",
    chords: [{ matches: (k) => k.key === "F5" || (k.ctrl && letter(k, "r")), evenWithOverlay: true }] },
  { keys: "Ctrl+Enter", what: "Commit the staged changes", command: "commit", name: "Commit", needsRepo: true,
    chords: [{ matches: (k) => k.ctrl && !k.shift && k.key === "Enter" && !k.inCommitBox }] },
  { keys: "Ctrl+Shift+Enter", what: "Commit and push", command: "commitAndPush", name: "Commit and push", needsRepo: true,
    chords: [{ matches: (k) => k.ctrl && k.shift && k.key === "Enter" && !k.inCommitBox }] },
  { keys: "Ctrl+S", what: "Stage the selected file", command: "stageSelected", name: "Stage the selected file", needsRepo: true, chords: [{ matches: ctrlLetter("s", false) }] },
  { keys: "Ctrl+U", what: "Unstage the selected file", command: "unstageSelected", name: "Unstage the selected file", needsRepo: true, chords: [{ matches: ctrlLetter("u", false) }] },
  { keys: "Enter / Space", what: "Stage or unstage the selected file (in a file list)" },
  { keys: "Ctrl+O", what: "Open a repository", command: "open", name: "Open a repository…", chords: [{ matches: ctrlLetter("o", false), evenWithOverlay: true }] },
  { keys: "Ctrl+Shift+O", what: "Clone a repository", command: "clone", name: "Clone a repository…", chords: [{ matches: ctrlLetter("o", true) }] },
  { keys: "Ctrl+Tab / Ctrl+PageDown", what: "Next tab", command: "nextTab", name: "Next tab",
    chords: [
      { matches: (k) => k.ctrl && !k.shift && k.key === "Tab", evenWithOverlay: true },
      { matches: (k) => k.ctrl && k.key === "PageDown" },
    ] },
  { keys: "Ctrl+Shift+Tab / Ctrl+PageUp", what: "Previous tab", command: "previousTab", name: "Previous tab",
    chords: [
      { matches: (k) => k.ctrl && k.shift && k.key === "Tab", evenWithOverlay: true },
      { matches: (k) => k.ctrl && k.key === "PageUp" },
    ] },
  { keys: "Ctrl+1 … Ctrl+9", what: "Go to a tab", command: "goToTab", chords: [{ matches: (k) => k.ctrl && /^[1-9]$/.test(k.key), evenWithOverlay: true }] },
  { keys: "Ctrl+W", what: "Close the tab", command: "closeTab", name: "Close tab", chords: [{ matches: (k) => k.ctrl && letter(k, "w"), evenWithOverlay: true }] },
  { keys: "Ctrl+B", what: "Create a branch", command: "createBranch", name: "Create branch…", needsRepo: true, chords: [{ matches: ctrlLetter("b", false) }] },
  { keys: "Ctrl+Shift+F", what: "Fetch", command: "fetch", name: "Fetch", needsRepo: true, chords: [{ matches: ctrlLetter("f", true) }] },
  { keys: "Ctrl+Shift+L", what: "Pull", command: "pull", name: "Pull", needsRepo: true, chords: [{ matches: ctrlLetter("l", true) }] },
  // Ctrl+Shift+P is the command palette, as in most editors and Git clients; push moved to Alt.
  { keys: "Ctrl+Alt+P", what: "Push", command: "push", name: "Push", needsRepo: true,
    chords: [{ matches: (k) => k.ctrl && !!k.alt && !k.shift && letter(k, "p") }] },
  { keys: "Ctrl+Shift+S", what: "Stash changes", command: "stash", name: "Stash changes…", needsRepo: true, chords: [{ matches: ctrlLetter("s", true) }] },
  { keys: "Ctrl+F", what: "Search the history: message, author, hash, content or path", command: "search", name: "Search the history", needsRepo: true,
    chords: [{ matches: ctrlLetter("f", false) }] },
  { keys: "Enter / Shift+Enter", what: "Next or previous found commit (in the search bar)" },
  { keys: "Ctrl+G", what: "Go to a commit by hash or branch or tag name", command: "goToCommit", name: "Go to a commit…", needsRepo: true,
    chords: [{ matches: ctrlLetter("g", false) }] },
  { keys: "Ctrl+Shift+H", what: "History of the selected file", command: "fileHistory", name: "File history", needsRepo: true, chords: [{ matches: ctrlLetter("h", true) }] },
  { keys: "Ctrl+Shift+B", what: "Blame the selected file", command: "blame", name: "Blame", needsRepo: true, chords: [{ matches: ctrlLetter("b", true) }] },
  // In a text field Ctrl+Z stays the field's own undo.
  { keys: "Ctrl+Z", what: "Undo the last change made in Quorvel", command: "undo", name: "Undo", needsRepo: true,
    chords: [{ matches: (k) => ctrlLetter("z", false)(k) && !k.typing }] },
  { keys: "Ctrl+Click / Shift+Click", what: "Pick several commits in the graph (one more, or a range) to cherry-pick, revert or compare them" },
  { keys: "P / Backspace", what: "In blame: blame the parent of the line's commit / go back" },
  { keys: "Escape", what: "Close the search, the history, blame or comparison view" },
  { keys: "↑ / ↓", what: "Move in the graph and the file lists; in a diff of uncommitted changes, to the next changed line" },
  { keys: "Shift+↑ / Shift+↓", what: "Select more changed lines of the diff (or click, shift-click, drag)" },
  { keys: "N", what: "Select the next hunk of the diff" },
  { keys: "P", what: "Select the previous hunk of the diff" },
  { keys: "S", what: "Stage the selected lines of the diff" },
  { keys: "U", what: "Unstage the selected lines of the diff" },
  { keys: "Backspace / Delete", what: "Discard the selected lines of the diff (asks first; can be restored)" },
  { keys: "Alt+↓ / F8", what: "Next conflict block (in the conflict editor)" },
  { keys: "Alt+↑ / Shift+F8", what: "Previous conflict block (in the conflict editor)" },
  { keys: "Ctrl+Shift+P", what: "Command palette: every command by name, on the selection", command: "palette",
    chords: [{ matches: ctrlLetter("p", true) }] },
  { keys: "Menu / Shift+F10", what: "Open the menu of the focused row; ↑ / ↓ walk a menu, Enter runs an item" },
  { keys: "Ctrl+A", what: "Select all within the focused list or field" },
  { keys: "F1 / ?", what: "Show this list", command: "help", name: "Keyboard shortcuts",
    chords: [{ matches: (k) => k.key === "F1" || (k.key === "?" && !k.ctrl && !k.typing) }] },
];

// The binding a key press triggers, if any. While an overlay is open only the chords meant for
// that time count; without a repository, the bindings that need one do nothing.
export function bindingFor(k: KeyPress, context: { overlayOpen: boolean; hasRepo: boolean }): KeyBinding | null {
  for (const binding of KEYMAP) {
    const chord = binding.chords?.find((c) => c.matches(k));
    if (!chord) continue;
    if (context.overlayOpen && !chord.evenWithOverlay) return null;
    if (binding.needsRepo && !context.hasRepo) return null;
    return binding;
  }
  return null;
}

// The keys of a command as a menu shows them (the first alternative).
export function keysOf(command: Command): string {
  const binding = KEYMAP.find((b) => b.command === command);
  return binding ? binding.keys.split(" / ")[0] : "";
}
