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
import { ReadFailureNotice } from "./ReadFailureNotice";
import { errorText } from "../logic/operation-answer";
import { toast } from "../toasts";

export function CompareView({ repo, base, target }: { repo: Repo; base: string; target: string | null }) {
  const [files, setFiles] = useState<FileEntry[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [selected, setSelected] = useState<FileEntry | null>(null);
  const [diff, setDiff] = useState<DiffModel | null>(null);
  const [diffLoading, setDiffLoading] = useState(false);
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

  useEffect(() => {
    if (!selected) return;
    let live = true;
    setDiffLoading(true);
    api.getFileDiff(repo.path, filePathOf(selected), false, target, ignoreWhitespace, base).then(
      (d) => {
        if (!live) return;
        setDiff(buildDiffModel(d.lines ?? []));
        setDiffLoading(false);
      },
      (error) => {
        if (!live) return;
        setDiff(null);
        setDiffLoading(false);
        toast("error", "Could not read the diff", errorText(error));
      },
    );
    return () => { live = false; };
  }, [selected, ignoreWhitespace]);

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
