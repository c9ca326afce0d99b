// Shared helpers of the server's tests: a running server on a free port and a
// raw HTTP GET that reports exactly what came over the wire.
import http from 'node:http';
import { prepareArchives } from '../src/archives.js';
import { createDeploymentServer } from '../src/server.js';
import { loadServerData, testDataFile } from '../src/server-data.js';

/** Starts a server with the test data (or another data file) on 127.0.0.1 and a free port. */
export async function startServer(dataFile = testDataFile) {
  const data = loadServerData(dataFile);
  const archives = await prepareArchives(data);
  const server = createDeploymentServer(data, archives);
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const base = `http://127.0.0.1:${server.address().port}`;
  return {
    base,
    data,
    archives,
    close: () =>
      new Promise((resolve) => {
        server.close(resolve);
        server.closeAllConnections();
      }),
  };
}

/**
 * GETs a URL and collects the answer piece by piece. Resolves (never rejects on
 * a broken body) with the status, headers, pieces, whether the body was complete
 * and the error that ended it, if any.
 */
export function rawGet(url, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.get(url, { agent: false, headers }, (res) => {
      const pieces = [];
      let error = null;
      res.on('data', (piece) => pieces.push(piece));
      res.on('error', (err) => {
        error = err;
      });
      res.on('close', () =>
        resolve({ status: res.statusCode, headers: res.headers, pieces, body: Buffer.concat(pieces), complete: res.complete, error }),
      );
    });
    req.on('error', reject);
  });
}

/** POSTs a GraphQL request the way the launcher does and returns status, content type and parsed body. */
export async function postGraphQL(base, body, { path = '/graphql', accept = '*/*' } = {}) {
  const res = await fetch(`${base}${path}`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', Accept: accept },
    body: JSON.stringify(body),
  });
  const text = await res.text();
  let json = null;
  try {
    json = JSON.parse(text);
  } catch {
    // Left null: the caller checks the text.
  }
  return { status: res.status, contentType: res.headers.get('content-type'), text, json };
}

/** The launcher's sign-in document: one anonymous query, credentials as variables. */
export const SIGN_IN_DOCUMENT =
  'query ($username: String!, $password: String!) { launcherAuthenticateUser(username: $username, password: $password) { success errorType lang username password } }';

/** The page's deployments document. */
export const DEPLOYMENTS_DOCUMENT = `query getAvailableDeploymentsForUser($username: String!, $password: String!, $clearCache: Boolean) {
  getAvailableDeploymentsForUser(username: $username, password: $password, clearCache: $clearCache) {
    launcherDeploymentTTLMinutes
    availableDeployments {
      name isAlive isReference warning description authorizedApplications environmentsVariables token
      applicationsUrl { ZEPH { url } }
    }
  }
}`;

export const signIn = (username, password) => ({ query: SIGN_IN_DOCUMENT, variables: { username, password } });

export const deploymentsQuery = (username, password) => ({
  query: DEPLOYMENTS_DOCUMENT,
  variables: { username, password, clearCache: false },
  operationName: 'getAvailableDeploymentsForUser',
});
