import { invoke } from "../bridge";
import { deploymentDownloadUrl, deploymentFolderPath, moduleExecutablePath } from "./paths";

/** Whether a successful sign-in keeps the password in the credential vault. */
export type AuthMode = "Memo" | "Once";

/** Failure of the sign-in commands: exactly one member, named after the kind of failure. */
export type AppErr = { Auth: string } | { Network: string } | { Any: string };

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
