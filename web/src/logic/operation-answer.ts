// How the page reads a change's reply: its value (most answer [ok, git's text]; staging a bare
// boolean), and beside it the code the engine recognised and the engine's own sentence. A few
// page-side steps answer nothing when they succeed.

import type { OpResult, Outcome, Reply } from "../bridge";

export type OperationAnswer = Reply<OpResult | boolean> | null | undefined;

// The text of a failed call: the bridge's sentence (with git's own text), without "Error: ".
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export interface ReadAnswer {
  ok: boolean;
  message: string; // git's text (or the engine's, where git said nothing)
  outcome: Outcome | null;
  sentence: string; // the engine's own words about the result, "" for none
}

export function readAnswer(answer: OperationAnswer): ReadAnswer {
  if (!answer) return { ok: true, message: "", outcome: null, sentence: "" };
  const { result, outcome, sentence } = answer;
  const common = { outcome: outcome ?? null, sentence: sentence ?? "" };
  if (Array.isArray(result)) return { ok: result[0] === true, message: typeof result[1] === "string" ? result[1] : "", ...common };
  return { ok: result !== false, message: "", ...common };
}
