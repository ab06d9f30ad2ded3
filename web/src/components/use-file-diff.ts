// The diff shown beside a list of its own (a comparison, a file's history): read again when
// what it shows changes; an answer for an earlier choice is dropped.

import { useEffect, useState } from "preact/hooks";
import type { FileDiff } from "../bridge";
import { buildDiffModel, DiffModel } from "../logic/diff";
import { errorText } from "../logic/operation-answer";
import { toast } from "../toasts";

export function useFileDiff(read: (() => Promise<FileDiff>) | null, deps: unknown[]): [DiffModel | null, boolean] {
  const [diff, setDiff] = useState<DiffModel | null>(null);
  const [loading, setLoading] = useState(false);
  useEffect(() => {
    if (!read) return;
    let live = true;
    setLoading(true);
    read().then(
      (d) => {
        if (!live) return;
        setDiff(buildDiffModel(d.lines ?? []));
        setLoading(false);
      },
      (error) => {
        if (!live) return;
        setDiff(null);
        setLoading(false);
        toast("error", "Could not read the diff", errorText(error));
      },
    );
    return () => { live = false; };
  }, deps);
  return [diff, loading];
}
