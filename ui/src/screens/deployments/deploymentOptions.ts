import type { Deployment } from "../../api/deployment";

export interface DeploymentOption {
  label: string;
  value: string;
  isProduction: boolean;
}

export interface DeploymentGroup {
  label: "Production" | "Non-production";
  options: DeploymentOption[];
}

/**
 * Production when an entry is exactly `DEPLOYMENT_STAGE=<value>` (key case counts) and the value,
 * the text up to a further "=", starts with PROD or OFFPROD in any letter case.
 */
export function isProductionDeployment(environmentsVariables: readonly string[] | null | undefined): boolean {
  return (environmentsVariables ?? []).some((entry) => {
    if (entry === "" || !entry.includes("=")) return false;
    const [key, value = ""] = entry.split("=");
    if (key !== "DEPLOYMENT_STAGE") return false;
    const stage = value.toUpperCase();
    return stage.startsWith("PROD") || stage.startsWith("OFFPROD");
  });
}

/** Selector options sorted by name, in "Production" then "Non-production"; empty groups left out. */
export function deploymentGroups(deployments: readonly Deployment[]): DeploymentGroup[] {
  const options = deployments
    .map((d) => ({ label: d.name, value: d.name, isProduction: isProductionDeployment(d.environmentsVariables) }))
    .sort((a, b) => a.label.localeCompare(b.label));
  const groups: DeploymentGroup[] = [
    { label: "Production", options: options.filter((o) => o.isProduction) },
    { label: "Non-production", options: options.filter((o) => !o.isProduction) },
  ];
  return groups.filter((group) => group.options.length > 0);
}
