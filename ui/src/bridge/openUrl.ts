import { send } from "./transport";

/** Asks the shell to open an http(s) address in the default browser. */
export function openUrl(url: string): Promise<void> {
  return send({ kind: "open", url }).then(() => undefined);
}
