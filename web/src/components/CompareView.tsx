// The files that differ between two commits, or between a commit and the working tree, and the
// selected file's diff.

import { useEffect, useState } from "preact/hooks";
import { api, FileEntry } from "../bridge";
import { buildDiffModel, DiffModel } from "../logic/diff";
import { filePathOf } from "../logic/files";
import type { Repo } from "../repo";
import { DiffView } from "./DiffView";
import { FileList } from "./FileList";
import { Spinner } from "./Icons";

export function CompareView({ repo, base, target }: { repo: Repo; base: string; target: string | null }) {
  const [files, setFiles] = useState<FileEntry[] | null>(null);
  const [selected, setSelected] = useState<FileEntry | null>(null);
  const [diff, setDiff] = useState<DiffModel | null>(null);
  const [diffLoading, setDiffLoading] = useState(false);
  const [ignoreWhitespace, setIgnoreWhitespace] = useState(false);

  useEffect(() => {
    let live = true;
    setFiles(null);
    void api.getCompareFiles(repo.path, base, target).then((list) => {
      if (!live) return;
      setFiles(list);
      setSelected(list[0] ?? null);
    });
    return () => { live = false; };
  }, [repo, base, target]);

  useEffect(() => {
    if (!selected) return;
    let live = true;
    setDiffLoading(true);
    void api.getFileDiff(repo.path, filePathOf(selected), false, target, ignoreWhitespace, base).then((d) => {
      if (!live) return;
      setDiff(buildDiffModel(d.lines ?? []));
      setDiffLoading(false);
    });
    return () => { live = false; };
  }, [selected, ignoreWhitespace]);

  return (
    <div class="explore-split">
      <div class="explore-list" data-testid="compare-files">
        {files === null ? (
          <div class="placeholder"><Spinner /> Comparing…</div>
        ) : files.length === 0 ? (
          <div class="placeholder" data-testid="compare-empty">No file differs.</div>
        ) : (
          <FileList files={files} selectedPath={selected?.path ?? null} onSelect={setSelected} testid="compare-file-list" inCommit />
        )}
      </div>
      <DiffView title={selected ? filePathOf(selected) : ""} model={selected ? diff : null} loading={diffLoading}
        ignoreWhitespace={ignoreWhitespace} onIgnoreWhitespace={setIgnoreWhitespace} />
    </div>
  );
}
