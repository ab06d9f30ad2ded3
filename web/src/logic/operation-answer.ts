// How the page reads an operation's answer: most operations answer [ok, git's text]; staging
// answers a bare boolean; a few page-side steps answer nothing when they succeed.

import type { OpResult } from "../bridge";

export type OperationAnswer = OpResult | boolean | null | undefined;

export function readAnswer(answer: OperationAnswer): { ok: boolean; message: string } {
  if (Array.isArray(answer)) return { ok: answer[0] === true, message: typeof answer[1] === "string" ? answer[1] : "" };
  return { ok: answer !== false, message: "" };
}
