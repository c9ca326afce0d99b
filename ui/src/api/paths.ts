import { shellConfig } from "../bridge";

/**
 * Addresses and local paths handed to the server and the back end. Names are inserted as they are:
 * the server base URL, the deployments root and its separator all come from the shell, so the page
 * and the back end always agree on them.
 */

export function graphqlUrl(): string {
  return `${shellConfig().serverUrl}/graphql`;
}

export function pingUrl(): string {
  return `${shellConfig().serverUrl}/ping`;
}

export function deploymentDownloadUrl(deploymentName: string): string {
  return `${shellConfig().serverUrl}/api/launcher/deployment/${deploymentName}`;
}

export function deploymentFolderPath(deploymentName: string): string {
  return `${shellConfig().deploymentsRoot}${deploymentName}`;
}

export function moduleExecutablePath(deploymentName: string, executableName: string): string {
  const separator = shellConfig().pathSeparator;
  return `${deploymentFolderPath(deploymentName)}${separator}PACK${separator}${executableName}`;
}
