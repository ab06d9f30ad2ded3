// The question git or ssh asks during a remote operation: a user name, a password or token, a
// key's passphrase (typed into a password field), or whether to trust a host key it has not
// seen (shown with its fingerprint). Cancel ends the operation. What is typed goes straight to
// git and is not kept by the page.

import { useLayoutEffect, useRef, useState } from "preact/hooks";
import { answerPrompt, fingerprintOfPrompt, hostOfPrompt, remoteOps } from "../remote-ops";
import { useStore } from "../store";

export function SignInDialog() {
  const { prompts } = useStore(remoteOps);
  const pending = prompts[0];
  const [value, setValue] = useState("");
  const input = useRef<HTMLInputElement>(null);
  // A new prompt starts empty and focused before it is painted: an answer typed at once is
  // never wiped by a late reset.
  useLayoutEffect(() => {
    setValue("");
    input.current?.focus();
  }, [pending]);
  if (!pending) return null;
  const { kind, text } = pending.prompt;
  const host = hostOfPrompt(text);
  const fingerprint = kind === "confirm" ? fingerprintOfPrompt(text) : null;
  const send = (answer: string | null) => {
    setValue("");
    void answerPrompt(answer);
  };
  const title = kind === "confirm" ? "Trust this host?" : host ? `Sign in to ${host}` : "Sign in";
  return (
    <div class="modal-backdrop sign-in-backdrop" data-testid="sign-in-dialog" data-kind={kind}>
      <form class="modal sign-in" role="dialog" aria-modal="true" onSubmit={(e) => { e.preventDefault(); send(kind === "confirm" ? "yes" : value); }}
        onKeyDown={(e) => { if (e.key === "Escape") { e.stopPropagation(); send(null); } }}>
        <h2 class="modal-title">{title}</h2>
        <pre class="sign-in-question" data-testid="sign-in-question">{text.trim()}</pre>
        {fingerprint && (
          <p>Fingerprint: <code data-testid="sign-in-fingerprint">{fingerprint}</code></p>
        )}
        {kind !== "confirm" && (
          <input ref={input} class="input" type={kind === "secret" ? "password" : "text"} value={value}
            autocomplete="off" spellcheck={false} data-testid="sign-in-input"
            onInput={(e) => setValue((e.target as HTMLInputElement).value)} />
        )}
        {kind === "secret" && <p class="muted">To have it remembered, set up a git credential helper; Quorvel keeps nothing.</p>}
        <div class="modal-actions">
          <button type="button" class="btn" data-testid="sign-in-cancel" onClick={() => send(null)}>Cancel</button>
          {kind === "confirm" ? (
            <>
              <button type="button" class="btn" data-testid="sign-in-no" onClick={() => send("no")}>No</button>
              <button type="submit" class="btn btn-primary" data-testid="sign-in-yes">Yes, trust it</button>
            </>
          ) : (
            <button type="submit" class="btn btn-primary" data-testid="sign-in-submit">Sign in</button>
          )}
        </div>
      </form>
    </div>
  );
}
