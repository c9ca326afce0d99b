import { invoke, listen, type UnlistenFn } from "../bridge";
import { deploymentDownloadUrl, deploymentFolderPath, moduleExecutablePath } from "./paths";

/** Whether a successful sign-in keeps the password in the credential vault. */
export type AuthMode = "Memo" | "Once";

/** Failure of the sign-in commands: exactly one member, named after the kind of failure. */
export type AppErr = { Auth: string } | { Network: string } | { Any: string };

/** Payload of the back end's `progress` event, sent while a download runs. */
export interface Progress {
  downloaded: number;
  total: number;
  percent: number;
  /** Moving average of the download speed, when the back end has measured one. */
  bytesPerSecond?: number;
  /** Whole seconds the download should still take, when the back end can tell. */
  secondsLeft?: number;
}

/** The failure `download_deployment` answers with when the download was cancelled. */
export const DOWNLOAD_CANCELLED = "Download cancelled";

// Thin wrappers over the back-end commands: each returns the command's answer or failure unchanged.

export function authenticateUser(username: string, password: string, mode: AuthMode): Promise<null> {
  return invoke("authenticate", { login: username, pwd: password, mode });
}

export function findStoredCredentials(username: string): Promise<[string, string]> {
  return invoke("find_user_credentials", { login: username });
}

export function checkDeploymentOnDisk(deploymentName: string): Promise<boolean> {
  return invoke("dir_exists", { path: deploymentFolderPath(deploymentName) });
}

export function downloadDeployment(deploymentName: string): Promise<null> {
  return invoke("download_deployment", { name: deploymentName, path: deploymentDownloadUrl(deploymentName) });
}

/** Ends a running download of the deployment; answers whether one was running. */
export function cancelDownload(deploymentName: string): Promise<boolean> {
  return invoke("cancel_download", { deploymentName });
}

export function launchApp(
  deploymentName: string,
  executableName: string,
  username: string,
  password: string,
): Promise<null> {
  return invoke("launch_app", {
    executablePath: moduleExecutablePath(deploymentName, executableName),
    username,
    password,
    deploymentName,
  });
}

export function clearLocalDeployments(deploymentsTtlInMinutes: number): Promise<null> {
  return invoke("clear_local_deployments", { deploymentsTtlInMinutes });
}

/**
 * Hears the back end's `progress` events from the moment of the call; resolves with the unlisten
 * function once the shell has confirmed the subscription.
 */
export function listenToProgress(handler: (progress: Progress) => void): Promise<UnlistenFn> {
  return listen<Progress>("progress", (event) => handler(event.payload));
}
