// Line icons drawn inline (no image requests, nothing for the content policy to block).

import type { JSX } from "preact";

type P = { size?: number; class?: string; title?: string };

function icon(paths: JSX.Element, { size = 16, class: cls = "icon", title }: P) {
  return (
    <svg class={cls} width={size} height={size} viewBox="0 0 16 16" fill="none" stroke="currentColor"
      stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round" aria-hidden={title ? undefined : "true"}>
      {title && <title>{title}</title>}
      {paths}
    </svg>
  );
}

export const BranchIcon = (p: P) =>
  icon(<><circle cx="4.5" cy="3.5" r="1.6" /><circle cx="4.5" cy="12.5" r="1.6" /><circle cx="11.5" cy="5" r="1.6" />
    <path d="M4.5 5.1v5.8M11.5 6.6c0 3-7 2.2-7 4.3" /></>, p);
export const TagIcon = (p: P) =>
  icon(<><path d="M2.5 2.5h5.3l6 6-5.3 5.3-6-6z" /><circle cx="5.4" cy="5.4" r="1" /></>, p);
export const CloudIcon = (p: P) =>
  icon(<path d="M4.5 12.5h7.2a2.8 2.8 0 0 0 .3-5.6 4 4 0 0 0-7.7-.9A3.3 3.3 0 0 0 4.5 12.5z" />, p);
export const StashIcon = (p: P) =>
  icon(<><path d="M2.5 6.5h11v6.5h-11z" /><path d="M4 6.5 5.5 3h5L12 6.5M6.5 9h3" /></>, p);
export const ModuleIcon = (p: P) =>
  icon(<><path d="M2 4.5h4.5l1.3 1.5H14v7H2z" /><path d="M2 4.5V3h4" /></>, p);
export const FolderIcon = (p: P) => icon(<path d="M2 4h4.5l1.5 1.5H14v7.5H2z" />, p);
export const FileIcon = (p: P) => icon(<><path d="M4 1.8h5l3 3v9.4H4z" /><path d="M9 1.8v3h3" /></>, p);
export const RefreshIcon = (p: P) =>
  icon(<><path d="M13.2 8a5.2 5.2 0 1 1-1.6-3.8" /><path d="M13.3 2.3v3.3H10" /></>, p);
export const FetchIcon = (p: P) =>
  icon(<><path d="M8 2.5v8M4.8 7.5 8 10.7l3.2-3.2" /><path d="M3 13.5h10" stroke-dasharray="1.5 2" /></>, p);
export const PullIcon = (p: P) => icon(<><path d="M8 2.5v8M4.8 7.5 8 10.7l3.2-3.2M3 13.5h10" /></>, p);
export const PushIcon = (p: P) => icon(<><path d="M8 13.5v-8M4.8 8.5 8 5.3l3.2 3.2M3 2.5h10" /></>, p);
export const TerminalIcon = (p: P) =>
  icon(<><rect x="1.8" y="2.8" width="12.4" height="10.4" rx="1.5" /><path d="m4.5 6.5 2 1.8-2 1.8M8.5 10.5h3" /></>, p);
export const UndoIcon = (p: P) => icon(<><path d="M3.5 6.5h6.3a3.4 3.4 0 0 1 0 6.8H6" /><path d="M6 3.8 3.3 6.5 6 9.2" /></>, p);
// A clock face with an arrow back: where HEAD has been.
export const HistoryIcon = (p: P) =>
  icon(<><path d="M3.2 5.2A5.5 5.5 0 1 1 2.5 8" /><path d="M2.6 2.8v2.6h2.6M8 5v3.2l2 1.3" /></>, p);
export const PlusIcon = (p: P) => icon(<path d="M8 3v10M3 8h10" />, p);
export const MinusIcon = (p: P) => icon(<path d="M3 8h10" />, p);
export const CloseIcon = (p: P) => icon(<path d="m4 4 8 8M12 4l-8 8" />, p);
export const ChevronIcon = (p: P) => icon(<path d="m6 4 4 4-4 4" />, p);
export const CheckIcon = (p: P) => icon(<path d="m3.2 8.4 3 3 6.6-6.8" />, p);
export const TrashIcon = (p: P) =>
  icon(<><path d="M2.8 4.5h10.4M6.3 4.5V2.8h3.4v1.7M4.2 4.5l.7 9h6.2l.7-9" /></>, p);
export const CopyIcon = (p: P) =>
  icon(<><rect x="5.2" y="5.2" width="8.3" height="8.3" rx="1.3" /><path d="M10.8 5.2V3.8a1.3 1.3 0 0 0-1.3-1.3H3.8a1.3 1.3 0 0 0-1.3 1.3v5.7a1.3 1.3 0 0 0 1.3 1.3h1.4" /></>, p);
export const SearchIcon = (p: P) => icon(<><circle cx="7" cy="7" r="4.3" /><path d="m10.2 10.2 3.3 3.3" /></>, p);
export const DownloadIcon = (p: P) => icon(<><path d="M8 2.5v7.5M5 7l3 3 3-3" /><path d="M2.5 11v2.5h11V11" /></>, p);
export const WarnIcon = (p: P) => icon(<><path d="M8 2 14.5 13.5h-13z" /><path d="M8 6.5v3.2M8 11.6v.2" /></>, p);
export const InfoIcon = (p: P) => icon(<><circle cx="8" cy="8" r="6" /><path d="M8 7.2v4M8 4.9v.2" /></>, p);
export const CommitIcon = (p: P) => icon(<><circle cx="8" cy="8" r="2.6" /><path d="M1.5 8h3.9M10.6 8h3.9" /></>, p);
export const EditIcon = (p: P) => icon(<path d="M10.5 2.5 13.5 5.5 6 13H3v-3z" />, p);
export const ThemeIcon = (p: P) =>
  icon(<><circle cx="8" cy="8" r="5.5" /><path d="M8 2.5a5.5 5.5 0 0 1 0 11z" fill="currentColor" /></>, p);

export function Spinner({ size = 14 }: { size?: number }) {
  return (
    <svg class="spinner" width={size} height={size} viewBox="0 0 16 16" aria-hidden="true">
      <circle cx="8" cy="8" r="6" fill="none" stroke="currentColor" stroke-opacity="0.25" stroke-width="2" />
      <path d="M14 8a6 6 0 0 0-6-6" fill="none" stroke="currentColor" stroke-width="2" stroke-linecap="round" />
    </svg>
  );
}
