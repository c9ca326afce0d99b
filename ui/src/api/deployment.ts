/** One deployment the server offers the user, as the page holds it. */
export interface Deployment {
  name: string;
  isAlive?: unknown;
  isReference: boolean;
  warning?: unknown;
  description?: unknown;
  authorizedApplications?: string[] | null;
  /** Entries of the form KEY=VALUE. */
  environmentsVariables?: string[] | null;
  token?: unknown;
  applicationsUrl?: Record<string, { url?: string | null } | null | undefined> | null;
}

export interface DeploymentsAnswer {
  deployments: Deployment[];
  /** Time-to-live of local deployments, in minutes, as the server sent it. */
  deploymentsTtlInMinutes: number;
}
