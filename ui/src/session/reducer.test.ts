import { describe, expect, it } from "vitest";
import type { Deployment } from "../api/deployment";
import { downloading } from "../testing/download";
import type { SessionAction } from "./actions";
import { moduleCatalogue } from "./moduleCatalogue";
import { sessionReducer } from "./reducer";
import { initialSessionState, loggedInState, type LoggedInState, type SessionState } from "./state";

const [vestra, morlan] = moduleCatalogue;
const alpha: Deployment = {
  name: "ALPHA",
  isReference: false,
  authorizedApplications: ["KV_VESTRA"],
  applicationsUrl: { ZEPH: { url: "https://zeph.example/alpha" } },
};
const beta: Deployment = { name: "BETA", isReference: true, authorizedApplications: [] };

const signedIn = (fields: Partial<LoggedInState> = {}): LoggedInState => ({ ...loggedInState("ada", "pw"), ...fields });
const launching = (...apps: string[]) => ({ __tag: "launching" as const, apps });
const none = { __tag: "none" as const };

const cases: Array<[string, SessionState, SessionAction, SessionState]> = [
  // Signed out.
  [
    "sign-in request keeps the previous failure on screen",
    { __tag: "logged_out", isAuthenticating: false, error: "Authentication failed" },
    { __tag: "login_request", username: "ada", password: "pw", mode: "Once" },
    { __tag: "logged_out", isAuthenticating: true, error: "Authentication failed" },
  ],
  [
    "sign-in failure",
    { __tag: "logged_out", isAuthenticating: true, error: "" },
    { __tag: "login_failure", error: "Network down" },
    { __tag: "logged_out", isAuthenticating: false, error: "Network down" },
  ],
  [
    "sign-in success enters the fetching signed-in state",
    { __tag: "logged_out", isAuthenticating: true, error: "old" },
    { __tag: "login_success", username: "ada", password: "pw" },
    signedIn(),
  ],
  ["signed-out ignores a late result", initialSessionState, { __tag: "launch_app_success", app: vestra }, initialSessionState],
  ["signed-out ignores log-out", initialSessionState, { __tag: "logout" }, initialSessionState],
  // Signed in.
  ["log-out", signedIn({ deployments: [alpha] }), { __tag: "logout" }, initialSessionState],
  [
    "signed-in ignores a second sign-in success",
    signedIn({ deployments: [alpha] }),
    { __tag: "login_success", username: "bob", password: "x" },
    signedIn({ deployments: [alpha] }),
  ],
  [
    "deployments request keeps list, selection and error",
    signedIn({ isFetching: false, deployments: [alpha], error: "boom", launchError: "no exe" }),
    { __tag: "deployments_request", username: "ada", password: "pw" },
    signedIn({ isFetching: true, deployments: [alpha], error: "boom" }),
  ],
  [
    "deployments failure keeps the previous list",
    signedIn({ deployments: [alpha] }),
    { __tag: "deployments_failure", error: "Request failed with status code 500" },
    signedIn({
      isFetching: false,
      deployments: [alpha],
      error: "Request failed with status code 500",
      deploymentsStatus: "error",
    }),
  ],
  [
    "deployments success replaces the list and clears the error",
    signedIn({ deployments: [alpha], error: "boom", deploymentsStatus: "error" }),
    { __tag: "deployments_success", deployments: [beta] },
    signedIn({ isFetching: false, deployments: [beta], error: "", deploymentsStatus: "ok" }),
  ],
  [
    "selection takes the deployment's fields and drops the previous selection's",
    signedIn({ deployments: [alpha, beta], selectedDeployment: { ...alpha, isPresentOnDisk: true } }),
    { __tag: "select_deployment_success", name: "BETA", isPresent: false },
    signedIn({ deployments: [alpha, beta], selectedDeployment: { ...beta, isPresentOnDisk: false } }),
  ],
  [
    "selection of a name not in the list",
    signedIn({ deployments: [alpha], selectedDeployment: { ...alpha, isPresentOnDisk: true } }),
    { __tag: "select_deployment_success", name: "GONE", isPresent: true },
    signedIn({ deployments: [alpha], selectedDeployment: { name: "GONE", isPresentOnDisk: true } }),
  ],
  [
    "launch request appends the module",
    signedIn({ launchStatus: launching("VESTRA"), launchError: "old" }),
    { __tag: "launch_app_request", deploymentName: "ALPHA", app: morlan, username: "ada", password: "pw" },
    signedIn({ launchStatus: launching("VESTRA", "MORLAN") }),
  ],
  [
    "launch success removes every entry of that module",
    signedIn({ launchStatus: launching("VESTRA", "MORLAN", "VESTRA") }),
    { __tag: "launch_app_success", app: vestra },
    signedIn({ launchStatus: launching("MORLAN") }),
  ],
  [
    "last launch success goes back to none",
    signedIn({ launchStatus: launching("VESTRA") }),
    { __tag: "launch_app_success", app: vestra },
    signedIn({ launchStatus: none }),
  ],
  ["launch success while none", signedIn(), { __tag: "launch_app_success", app: vestra }, signedIn()],
  [
    "launch failure ends that launch and keeps why",
    signedIn({ launchStatus: launching("VESTRA", "MORLAN") }),
    { __tag: "launch_app_failure", app: vestra, error: "not found" },
    signedIn({ launchStatus: launching("MORLAN"), launchError: "not found" }),
  ],
  [
    "download request names the deployment and the module whose tile started it",
    signedIn(),
    { __tag: "download_request", deploymentName: "ALPHA", app: morlan, username: "ada", password: "pw" },
    signedIn({ dowloadStatus: downloading(0, { deploymentName: "ALPHA", moduleName: "MORLAN" }) }),
  ],
  [
    "download progress",
    signedIn({ dowloadStatus: downloading(10) }),
    { __tag: "dowload_progress", percent: 42 },
    signedIn({ dowloadStatus: downloading(42) }),
  ],
  [
    "download progress with speed and time left",
    signedIn({ dowloadStatus: downloading(10) }),
    { __tag: "dowload_progress", percent: 42, bytesPerSecond: 12_400_000, secondsLeft: 9 },
    signedIn({ dowloadStatus: downloading(42, { bytesPerSecond: 12_400_000, secondsLeft: 9 }) }),
  ],
  [
    "download progress without them drops the last figures and keeps a pending cancel",
    signedIn({ dowloadStatus: downloading(42, { bytesPerSecond: 12_400_000, secondsLeft: 9, isCancelling: true }) }),
    { __tag: "dowload_progress", percent: 43 },
    signedIn({ dowloadStatus: downloading(43, { isCancelling: true }) }),
  ],
  ["a progress event after the download has ended", signedIn(), { __tag: "dowload_progress", percent: 50 }, signedIn()],
  [
    "download success clears the error",
    signedIn({ dowloadStatus: downloading(100), error: "old" }),
    { __tag: "dowload_success" },
    signedIn({ error: "" }),
  ],
  [
    "download failure",
    signedIn({ dowloadStatus: downloading(30) }),
    { __tag: "dowload_failure", error: "Error dowloading deployment : disk full" },
    signedIn({ error: "Error dowloading deployment : disk full" }),
  ],
  [
    "cancel request marks the running download",
    signedIn({ dowloadStatus: downloading(42) }),
    { __tag: "cancel_download_request", deploymentName: "D" },
    signedIn({ dowloadStatus: downloading(42, { isCancelling: true }) }),
  ],
  [
    "cancel request for another deployment",
    signedIn({ dowloadStatus: downloading(42) }),
    { __tag: "cancel_download_request", deploymentName: "ALPHA" },
    signedIn({ dowloadStatus: downloading(42) }),
  ],
  ["cancel request with no download", signedIn(), { __tag: "cancel_download_request", deploymentName: "D" }, signedIn()],
  [
    "a cancel not taken offers Cancel again",
    signedIn({ dowloadStatus: downloading(42, { isCancelling: true }) }),
    { __tag: "cancel_download_failure" },
    signedIn({ dowloadStatus: downloading(42) }),
  ],
  ["a cancel not taken after the download has ended", signedIn(), { __tag: "cancel_download_failure" }, signedIn()],
  [
    "cancelled download goes back to idle with no error",
    signedIn({ dowloadStatus: downloading(42, { isCancelling: true }), error: "old" }),
    { __tag: "download_cancelled" },
    signedIn({ error: "" }),
  ],
  ["signed-in ignores a sign-in failure", signedIn(), { __tag: "login_failure", error: "x" }, signedIn()],
];

describe("sessionReducer", () => {
  it.each(cases)("%s", (_name, state, action, expected) => {
    const before = structuredClone(state);
    expect(sessionReducer(state, action)).toEqual(expected);
    expect(state).toEqual(before);
  });

  it("gives a fresh copy of the initial state at log-out", () => {
    const next = sessionReducer(signedIn(), { __tag: "logout" });
    expect(next).not.toBe(initialSessionState);
  });
});
