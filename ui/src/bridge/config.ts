/** Settings the shell injects before any page script runs. */
export interface ShellConfig {
  /** Server base URL, without a trailing slash. */
  serverUrl: string;
  /** Folder that holds the deployments, ending with the path separator. */
  deploymentsRoot: string;
  pathSeparator: string;
  version: string;
}

declare global {
  interface Window {
    __ORNEVALDIS__?: ShellConfig;
  }
}

let overridden: ShellConfig | undefined;

/** The shell's configuration; fails loudly when the page runs outside the shell. */
export function shellConfig(): ShellConfig {
  const config = overridden ?? window.__ORNEVALDIS__;
  if (!config) throw new Error("launcher configuration is missing (page not started by the launcher)");
  return config;
}

/** Replaces the injected configuration (tests); `undefined` goes back to the injected one. */
export function installShellConfig(config: ShellConfig | undefined): void {
  overridden = config;
}
