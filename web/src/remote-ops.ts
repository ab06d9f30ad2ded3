// Calls that talk to another repository (fetch, pull, push, clone, connection test) while they
// run: their progress for the progress bar in the operation's place, their cancel, and the
// sign-in questions git or ssh ask meanwhile (shown by SignInDialog).

import { api, onBridgeEvent, ProgressEvent, PromptEvent, Started } from "./bridge";
import { Store } from "./store";

// The answer of a call the user cancelled.
export const CANCELLED = "Cancelled";

export interface RunningCall {
  id: number;
  label: string;
  progress: ProgressEvent | null;
  cancelling: boolean;
}

export interface PendingPrompt {
  id: number; // the call that asks
  prompt: PromptEvent;
}

export interface RemoteOpsState {
  running: Record<string, RunningCall>; // by place: a repository's path, or "clone"
  prompts: PendingPrompt[];
}

export const remoteOps = new Store<RemoteOpsState>({ running: {}, prompts: [] });

let listening = false;
function listen(): void {
  if (listening) return;
  listening = true;
  onBridgeEvent((event) => {
    if ("progress" in event) {
      remoteOps.set((s) => {
        const entry = Object.entries(s.running).find(([, call]) => call.id === event.id);
        if (!entry) return {};
        return { running: { ...s.running, [entry[0]]: { ...entry[1], progress: event.progress } } };
      });
    } else if ("prompt" in event) {
      remoteOps.set((s) => ({ prompts: [...s.prompts, { id: event.id, prompt: event.prompt }] }));
    }
  });
}

// Runs a call (`begin` starts it: `() => api.fetch.start(path)`) as the running call of `place`
// until it answers.
export async function runWatched<A>(place: string, label: string, begin: () => Promise<Started<A>>): Promise<A> {
  listen();
  let id = -1;
  try {
    const started = await begin();
    id = started.id;
    remoteOps.set((s) => ({ running: { ...s.running, [place]: { id, label, progress: null, cancelling: false } } }));
    return await started.answer;
  } finally {
    remoteOps.set((s) => {
      const running = { ...s.running };
      if (running[place]?.id === id) delete running[place];
      // A question of a call that ended is moot.
      return { running, prompts: s.prompts.filter((p) => p.id !== id) };
    });
  }
}

export async function cancelRunning(place: string): Promise<void> {
  const call = remoteOps.state.running[place];
  if (!call) return;
  remoteOps.set((s) => ({ running: { ...s.running, [place]: { ...call, cancelling: true } } }));
  await api.cancelOperation(call.id);
}

// Answers the oldest pending question (null declines, which cancels the call).
export async function answerPrompt(answer: string | null): Promise<void> {
  const [first] = remoteOps.state.prompts;
  if (!first) return;
  remoteOps.set((s) => ({ prompts: s.prompts.slice(1) }));
  await api.answerPrompt(first.id, answer);
}

// The host a question is about, for the dialog's title: git names a URL in quotes, ssh a host.
export function hostOfPrompt(text: string): string | null {
  const url = /'([a-z][a-z0-9+.-]*:\/\/[^']+)'/i.exec(text);
  if (url) {
    try {
      return new URL(url[1]).host;
    } catch {
      return null;
    }
  }
  const host = /host '([^']+)'/i.exec(text);
  return host ? host[1] : null;
}

// "SHA256:..." in ssh's question about an unknown host key.
export function fingerprintOfPrompt(text: string): string | null {
  const match = /(SHA256:[A-Za-z0-9+/=]+|MD5:[0-9a-f:]+)/.exec(text);
  return match ? match[1] : null;
}
