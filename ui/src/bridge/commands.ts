import { send } from "./transport";

/** Runs a back-end command; rejects with the command's failure value as the shell sent it. */
export function invoke<T>(cmd: string, args: Record<string, unknown>): Promise<T> {
  return send({ kind: "invoke", cmd, args }) as Promise<T>;
}

/** Asks the shell to open an http(s) address in the default browser. */
export function openUrl(url: string): Promise<void> {
  return send({ kind: "open", url }).then(() => undefined);
}
