// A read git could not make, in place of the list it would have filled: our own short sentence,
// with git's words (which name the commit, the object or the folder) one click away.

import { useState } from "preact/hooks";
import { WarnIcon } from "./Icons";

export function ReadFailureNotice({ title, detail, testid }: { title: string; detail: string; testid: string }) {
  const [open, setOpen] = useState(false);
  return (
    <div class="placeholder read-failure" data-testid={testid}>
      <div class="read-failure-title"><WarnIcon /> {title}</div>
      {open ? (
        <pre class="git-text error" data-testid={`${testid}-detail`}>{detail}</pre>
      ) : (
        <button class="link" data-testid={`${testid}-show-detail`} onClick={() => setOpen(true)}>Details</button>
      )}
    </div>
  );
}
