// Names that are not valid UTF-8 (a Latin-1 byte from an old tool) reach the page as text with
// U+FFFD in them, which names no file; the lists give their bytes beside them (`path_bytes`).
// The page keeps showing and keying the text, and this memory turns it back into the bytes
// whenever it goes to an operation. A text two different names show alike is ambiguous: it goes
// as it is, and the engine refuses it rather than guess.

// The shape of a path argument (bridge.ts names it PathArg).
type PathArg = string | { bytes: string };

type Bytes = string | null; // null: several names show as this text

function remember(map: Map<string, Bytes>, shown: string, bytes: string): void {
  const known = map.get(shown);
  map.set(shown, known === undefined || known === bytes ? bytes : null);
}

// The bytes of the part after the last tab ("old<TAB>new" in a commit's files): a tab is one
// byte that no multi-byte sequence holds, so the split is the same in bytes and in text.
function afterLastTab(bytes: string): string {
  const raw = atob(bytes);
  return btoa(raw.slice(raw.lastIndexOf("\t") + 1));
}

interface Listed {
  path?: unknown;
  path_bytes?: unknown;
}

export class RawNames {
  private folders = new Map<string, Bytes>();
  private files = new Map<string, Map<string, Bytes>>();

  learnFolder(shown: string, bytes: string): void {
    remember(this.folders, shown, bytes);
  }

  learnFile(repo: string, shown: string, bytes: string): void {
    let names = this.files.get(repo);
    if (!names) this.files.set(repo, (names = new Map()));
    remember(names, shown, bytes);
    const tab = shown.lastIndexOf("\t");
    if (tab >= 0) remember(names, shown.slice(tab + 1), afterLastTab(bytes));
  }

  // Every listed entry of an answer that carries its bytes.
  learnEntries(repo: string, entries: unknown): void {
    if (!Array.isArray(entries)) return;
    for (const entry of entries as Listed[]) {
      if (entry && typeof entry.path === "string" && typeof entry.path_bytes === "string") {
        this.learnFile(repo, entry.path, entry.path_bytes);
      }
    }
  }

  // What an answer of `operation` tells about names, the repository being `repo` as sent.
  learnFrom(operation: string, repo: unknown, answer: unknown): void {
    if (!answer || typeof answer !== "object") return;
    const record = answer as Record<string, unknown>;
    if (operation === "get_repo_info") {
      if (typeof record.path === "string" && typeof record.path_bytes === "string") {
        this.learnFolder(record.path, record.path_bytes);
      }
      return;
    }
    if (typeof repo !== "string") return;
    if (operation === "get_status_files") {
      this.learnEntries(repo, record.unstaged);
      this.learnEntries(repo, record.staged);
    } else if (operation === "get_commit_details") {
      this.learnEntries(repo, record.files);
    } else if (operation === "get_compare_files" || operation === "get_file_history") {
      this.learnEntries(repo, answer);
    }
  }

  // A folder the window gives as its bytes (picked, or named on the command line) is remembered
  // and handed on as its text, as every other folder is.
  shownFolder(folder: PathArg): string {
    if (typeof folder === "string") return folder;
    const raw = atob(folder.bytes);
    const shown = new TextDecoder("utf-8").decode(Uint8Array.from(raw, (c) => c.charCodeAt(0)));
    this.learnFolder(shown, folder.bytes);
    return shown;
  }

  // The answers of the operations that give folders, as text.
  shownAnswer(operation: string, answer: unknown): unknown {
    const isBytes = (v: unknown): v is { bytes: string } =>
      !!v && typeof v === "object" && typeof (v as { bytes?: unknown }).bytes === "string";
    if (operation === "select_folder_dialog" && isBytes(answer)) return this.shownFolder(answer);
    if (operation === "take_requested_folders" && Array.isArray(answer))
      return answer.map((f) => (isBytes(f) ? this.shownFolder(f) : f));
    return answer;
  }

  // A commit's file tree is a list of names; one that is not UTF-8 comes as {path, path_bytes}
  // and is remembered, the list keeps its text.
  shownTree(repo: unknown, answer: unknown): unknown {
    if (!Array.isArray(answer) || typeof repo !== "string") return answer;
    return answer.map((entry: unknown) => {
      if (typeof entry === "string" || !entry || typeof entry !== "object") return entry;
      const { path, path_bytes } = entry as Listed;
      if (typeof path !== "string" || typeof path_bytes !== "string") return entry;
      this.learnFile(repo, path, path_bytes);
      return path;
    });
  }

  // The bytes of the folders among `shown` that have them, for the settings: a tab opens
  // again at the next start.
  foldersAmong(shown: string[]): Record<string, string> {
    const out: Record<string, string> = {};
    for (const folder of shown) {
      const bytes = this.folders.get(folder);
      if (bytes) out[folder] = bytes;
    }
    return out;
  }

  learnFolders(saved: unknown): void {
    if (!saved || typeof saved !== "object" || Array.isArray(saved)) return;
    for (const [shown, bytes] of Object.entries(saved as Record<string, unknown>))
      if (typeof bytes === "string") this.learnFolder(shown, bytes);
  }

  folder(shown: PathArg): PathArg {
    if (typeof shown !== "string") return shown;
    const bytes = this.folders.get(shown);
    return bytes ? { bytes } : shown;
  }

  file(repo: unknown, shown: PathArg): PathArg {
    if (typeof shown !== "string" || typeof repo !== "string") return shown;
    const bytes = this.files.get(repo)?.get(shown);
    return bytes ? { bytes } : shown;
  }
}
