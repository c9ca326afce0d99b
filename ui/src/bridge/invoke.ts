import { send } from "./transport";

/** Runs a back-end command; rejects with the command's failure value as the shell sent it. */
export function invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
  return send({ kind: "invoke", cmd, args }) as Promise<T>;
}
