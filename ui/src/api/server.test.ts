import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { FakeShell, httpAnswer, settle } from "../testing/fakeShell";
import { fetchDeployments, pingServer } from "./server";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
});
afterEach(() => shell.uninstall());

const deployment = (fields: Record<string, unknown>) => ({
  name: "EU-PROD",
  isAlive: true,
  isReference: true,
  warning: null,
  description: "Main",
  authorizedApplications: ["KV_VESTRA", "ZEPH"],
  environmentsVariables: ["DEPLOYMENT_STAGE=prod-eu"],
  token: "t0k",
  applicationsUrl: { ZEPH: { url: "https://zeph.example/eu" } },
  ...fields,
});

const answer = (deployments: unknown[]) => ({
  data: { getAvailableDeploymentsForUser: { launcherDeploymentTTLMinutes: 43200, availableDeployments: deployments } },
});

async function fetchWith(status: number, body: unknown) {
  const result = fetchDeployments("ada", "s3cret");
  result.catch(() => {});
  await settle();
  shell.next("http").resolve(httpAnswer(status, body));
  return result;
}

describe("fetchDeployments", () => {
  it("posts the named query with the credentials as variables only", async () => {
    const result = fetchDeployments("ada", "s3cret");
    await settle();
    const { message } = shell.next("http");
    if (message.kind !== "http") throw new Error("not http");
    expect(message).toMatchObject({
      method: "POST",
      url: "http://127.0.0.1:8999/graphql",
      headers: { "Content-Type": "application/json", Accept: "application/json, text/plain, */*" },
      timeoutSecs: null,
    });
    const body = JSON.parse(message.body ?? "");
    expect(Object.keys(body)).toEqual(["query", "variables", "operationName"]);
    expect(body.variables).toEqual({ username: "ada", password: "s3cret", clearCache: false });
    expect(body.operationName).toBe("getAvailableDeploymentsForUser");
    expect(body.query).toMatch(/^query getAvailableDeploymentsForUser\(\$username: String!, \$password: String!, \$clearCache: Boolean\)/);
    expect(body.query).not.toContain("s3cret");
    shell.next("http").resolve(httpAnswer(200, answer([deployment({})])));
    await expect(result).resolves.toEqual({ deployments: [deployment({})], deploymentsTtlInMinutes: 43200 });
  });

  it.each([
    [true, true],
    ["true", true],
    [false, false],
    ["false", false],
    [null, false],
  ])("reads isReference %j as %s and keeps every other member", async (sent, expected) => {
    const { deployments } = await fetchWith(200, answer([deployment({ isReference: sent, extra: 1 })]));
    expect(deployments).toEqual([deployment({ isReference: expected, extra: 1 })]);
  });

  it.each<[string, number, unknown, unknown]>([
    ["a status outside 2xx", 502, "Bad gateway", "Request failed with status code 502"],
    [
      "GraphQL errors even with data",
      200,
      { errors: [{ message: "Invalid credentials" }, { message: "second" }], ...answer([deployment({})]) },
      new Error("Invalid credentials"),
    ],
    ["a body that is not JSON", 200, "<html>", expect.stringMatching(/not JSON/)],
    ["a missing result", 200, { data: { getAvailableDeploymentsForUser: null } }, expect.stringMatching(/missing/)],
    ["isReference that is not JSON", 200, answer([deployment({ isReference: "yes" })]), expect.stringMatching(/isReference/)],
  ])("fails on %s", async (_name, status, body, failure) => {
    await expect(fetchWith(status, body)).rejects.toEqual(failure);
  });

  it("passes the shell's transport failure on as it comes", async () => {
    const result = fetchDeployments("ada", "pw");
    await settle();
    shell.next("http").reject("Couldn't connect to server");
    await expect(result).rejects.toBe("Couldn't connect to server");
  });
});

describe("pingServer", () => {
  it("asks with a 6-second time-out; any 2xx, even empty, is on", async () => {
    const result = pingServer();
    await settle();
    expect(shell.next("http").message).toMatchObject({ method: "GET", url: "http://127.0.0.1:8999/ping", timeoutSecs: 6 });
    shell.next("http").resolve(httpAnswer(204, ""));
    await expect(result).resolves.toBe(true);
  });

  it.each([
    ["a 500", (s: FakeShell) => s.next("http").resolve(httpAnswer(500, "down"))],
    ["a time-out", (s: FakeShell) => s.next("http").reject("Timeout was reached")],
  ])("fails on %s", async (_name, answerWith) => {
    const result = pingServer();
    await settle();
    answerWith(shell);
    await expect(result).rejects.toBeDefined();
  });
});
