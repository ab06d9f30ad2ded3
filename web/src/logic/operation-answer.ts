// How the page reads an operation's answer: most operations answer [ok, git's text] and, when
// the engine recognised something the page must tell apart, a third member with its code;
// staging answers a bare boolean; a few page-side steps answer nothing when they succeed.

import type { OpResult, Outcome } from "../bridge";

export type OperationAnswer = OpResult | boolean | null | undefined;

// The text of a failed call: the bridge's sentence (with git's own text), without "Error: ".
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function readAnswer(answer: OperationAnswer): { ok: boolean; message: string; outcome: Outcome | null } {
  if (Array.isArray(answer)) {
    return {
      ok: answer[0] === true,
      message: typeof answer[1] === "string" ? answer[1] : "",
      outcome: typeof answer[2] === "string" ? answer[2] : null,
    };
  }
  return { ok: answer !== false, message: "", outcome: null };
}
