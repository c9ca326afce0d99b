import { launchApp } from "../api/commands";
import { openUrl } from "../bridge";
import type { ModuleEntry } from "./moduleCatalogue";

/** How long a started executable module keeps its tile busy after the back end reported the start. */
export const LAUNCH_SETTLE_MS = 10_000;

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/**
 * Opens a web module's address in the default browser (without waiting for the outcome), or starts
 * an executable module and waits 10 s more. Rejects with the back end's text when the start fails.
 */
export async function launchModule(
  deploymentName: string,
  url: string | undefined,
  app: ModuleEntry,
  username: string,
  password: string,
): Promise<void> {
  if (app.type === "web") {
    if (url) {
      openUrl(url).catch((error: unknown) => console.error(`Cannot open ${url}: ${String(error)}`));
    }
    return;
  }
  if (app.type === "executable") {
    await launchApp(deploymentName, app.executableName ?? "", username, password);
    await wait(LAUNCH_SETTLE_MS);
  }
}
