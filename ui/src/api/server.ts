import { httpRequest, type HttpResponse } from "../bridge";
import type { Deployment, DeploymentsAnswer } from "./deployment";
import { graphqlUrl, pingUrl } from "./paths";

const ACCEPT = "application/json, text/plain, */*";
const PING_TIMEOUT_SECS = 6;

// The credentials travel only as variables, never inside the document's text.
const DEPLOYMENTS_QUERY = `query getAvailableDeploymentsForUser($username: String!, $password: String!, $clearCache: Boolean) {
  getAvailableDeploymentsForUser(username: $username, password: $password, clearCache: $clearCache) {
    launcherDeploymentTTLMinutes
    availableDeployments {
      name
      isAlive
      isReference
      warning
      description
      authorizedApplications
      environmentsVariables
      token
      applicationsUrl {
        ZEPH {
          url
        }
      }
    }
  }
}`;

function isSuccess(status: number): boolean {
  return status >= 200 && status <= 299;
}

function bodyText(response: HttpResponse): string {
  return new TextDecoder("utf-8").decode(response.body);
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * `isReference` may come as a boolean or as its text; its text form is parsed as JSON so that both
 * give the same boolean. Only JSON true counts as a reference (null, for one, does not).
 */
function parseIsReference(value: unknown, name: unknown): boolean {
  try {
    return JSON.parse(String(value)) === true;
  } catch {
    throw `Cannot parse the deployments answer: isReference of ${String(name)} is not JSON`;
  }
}

/**
 * Asks the server for the deployments this user may install. Fails with a text for transport,
 * status and parse failures, and with an `Error` carrying the first GraphQL error's message.
 */
export async function fetchDeployments(username: string, password: string): Promise<DeploymentsAnswer> {
  const response = await httpRequest({
    method: "POST",
    url: graphqlUrl(),
    headers: { "Content-Type": "application/json", Accept: ACCEPT },
    body: JSON.stringify({
      query: DEPLOYMENTS_QUERY,
      variables: { username, password, clearCache: false },
      operationName: "getAvailableDeploymentsForUser",
    }),
    timeoutSecs: null,
  });
  if (!isSuccess(response.status)) throw `Request failed with status code ${response.status}`;

  let body: unknown;
  try {
    body = JSON.parse(bodyText(response));
  } catch {
    throw "Cannot parse the deployments answer: the body is not JSON";
  }
  if (isObject(body) && Array.isArray(body.errors) && body.errors.length > 0) {
    const first: unknown = body.errors[0];
    throw new Error(String(isObject(first) ? first.message : first));
  }
  const result = isObject(body) && isObject(body.data) ? body.data.getAvailableDeploymentsForUser : undefined;
  if (!isObject(result) || !Array.isArray(result.availableDeployments)) {
    throw "Cannot parse the deployments answer: getAvailableDeploymentsForUser.availableDeployments is missing";
  }
  const deployments = result.availableDeployments.map((item: unknown): Deployment => {
    if (!isObject(item)) throw "Cannot parse the deployments answer: a deployment is not an object";
    return { ...item, isReference: parseIsReference(item.isReference, item.name) } as Deployment;
  });
  return { deployments, deploymentsTtlInMinutes: result.launcherDeploymentTTLMinutes as number };
}

/** Resolves true when the server answers its ping with a 2xx status within 6 seconds. */
export async function pingServer(): Promise<true> {
  const response = await httpRequest({
    method: "GET",
    url: pingUrl(),
    headers: { Accept: ACCEPT },
    body: null,
    timeoutSecs: PING_TIMEOUT_SECS,
  });
  if (!isSuccess(response.status)) throw `Ping failed with status code ${response.status}`;
  return true;
}
