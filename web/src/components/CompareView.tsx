// The files that differ between two commits, or between a commit and the working tree, and the
// selected file's diff.

import { useEffect, useState } from "preact/hooks";
import { api, FileEntry } from "../bridge";
import { filePathOf } from "../logic/files";
import type { Repo } from "../repo";
import { DiffView } from "./DiffView";
import { useFileDiff } from "./use-file-diff";
import { FileList } from "./FileList";
import { Spinner } from "./Icons";
import { ReadFailureNotice } from "./ReadFailureNotice";
import { errorText } from "../logic/operation-answer";

export function CompareView({ repo, base, target }: { repo: Repo; base: string; target: string | null }) {
  const [files, setFiles] = useState<FileEntry[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [selected, setSelected] = useState<FileEntry | null>(null);
  const [ignoreWhitespace, setIgnoreWhitespace] = useState(false);

  useEffect(() => {
    let live = true;
    setFiles(null);
    setFailure(null);
    // A comparison git could not make (an unknown commit) says why; an empty list means no file differs.
    api.getCompareFiles(repo.path, base, target).then(
      (list) => {
        if (!live) return;
        setFiles(list);
        setSelected(list[0] ?? null);
      },
      (error) => {
        if (!live) return;
        setFailure(errorText(error));
        setSelected(null);
      },
    );
    return () => { live = false; };
  }, [repo, base, target]);

  const [diff, diffLoading] = useFileDiff(
    selected ? () => api.getFileDiff(repo.path, filePathOf(selected), false, target, ignoreWhitespace, base) : null,
    [selected, ignoreWhitespace]);

  return (
    <div class="explore-split">
      <div class="explore-list" data-testid="compare-files">
        {failure !== null ? (
          <ReadFailureNotice testid="compare-error" detail={failure}
            title={target === null ? "Git could not compare this commit with the working tree." : "Git could not compare these two commits."} />
        ) : files === null ? (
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
