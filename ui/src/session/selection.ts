import type { Deployment } from "../api/deployment";

/**
 * The deployment selected after every successful query: the first, in the server's order, that is
 * the reference deployment or has "PROD" (exact case) in its name; else the first of the list.
 */
export function defaultDeploymentName(deployments: readonly Deployment[]): string | undefined {
  const preferred = deployments.find((d) => d.isReference === true || d.name.includes("PROD"));
  return (preferred ?? deployments[0])?.name;
}
