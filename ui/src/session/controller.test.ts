import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Deployment } from "../api/deployment";
import { downloading } from "../testing/download";
import { FakeShell, httpAnswer, settle, type ShellCall } from "../testing/fakeShell";
import type { SessionAction } from "./actions";
import { resetLastCleaningTime } from "./cleaningThrottle";
import { CLEANING_WAIT_MS, SessionController } from "./controller";
import { moduleCatalogue } from "./moduleCatalogue";
import { sessionReducer } from "./reducer";
import { initialSessionState, loggedInState, type LoggedInState, type SessionState } from "./state";

const [vestra, morlan, , , zeph] = moduleCatalogue;

let shell: FakeShell;

function harness(start: SessionState = initialSessionState) {
  const dispatched: SessionAction[] = [];
  const navigated: string[] = [];
  let state = start;
  const send = SessionController(
    (path) => navigated.push(path),
    (action) => {
      dispatched.push(action);
      state = sessionReducer(state, action);
    },
  );
  return {
    send,
    dispatched,
    navigated,
    tags: () => dispatched.map((a) => a.__tag),
    get state() {
      return state;
    },
    get signedIn() {
      if (state.__tag !== "logged_in") throw new Error("not signed in");
      return state as LoggedInState;
    },
  };
}

const deployment = (name: string, isReference = false): Deployment => ({
  name,
  isReference,
  authorizedApplications: ["KV_VESTRA", "ZEPH"],
  environmentsVariables: [],
});

function answerDeployments(list: Deployment[], ttl = 30) {
  shell.next("http").resolve(
    httpAnswer(200, {
      data: { getAvailableDeploymentsForUser: { launcherDeploymentTTLMinutes: ttl, availableDeployments: list } },
    }),
  );
}

beforeEach(() => {
  vi.useFakeTimers();
  resetLastCleaningTime();
  shell = new FakeShell();
  vi.spyOn(console, "log").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
  vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  shell.uninstall();
  vi.useRealTimers();
});

describe("sign-in", () => {
  it("on success signs in, queries the deployments and goes to the deployments screen", async () => {
    const h = harness();
    h.send({ __tag: "login_request", username: "ada", password: "pw", mode: "Memo" });
    expect(h.state).toMatchObject({ __tag: "logged_out", isAuthenticating: true });
    expect(shell.args("authenticate")).toEqual({ login: "ada", pwd: "pw", mode: "Memo" });
    shell.next("authenticate").resolve(null);
    await settle();
    expect(h.tags()).toEqual(["login_request", "login_success", "deployments_request"]);
    expect(h.navigated).toEqual(["/deployments"]);
    expect(h.signedIn).toMatchObject({ username: "ada", password: "pw", isFetching: true });
    expect(shell.all("http")).toHaveLength(1);
  });

  it.each<[string, unknown, string]>([
    ["Auth", { Auth: "Authentication failed" }, "Authentication failed"],
    ["Network", { Network: "no response" }, "no response"],
    ["Any", { Any: "not JSON" }, "not JSON"],
    ["a bridge text", "invalid args `mode` for command `authenticate`: bad", "invalid args `mode` for command `authenticate`: bad"],
    ["an unknown object", { Other: 1 }, '{"Other":1}'],
  ])("on a %s failure shows its text and logs it", async (_name, failure, text) => {
    const h = harness();
    h.send({ __tag: "login_request", username: "ada", password: "pw", mode: "Once" });
    shell.next("authenticate").reject(failure);
    await settle();
    expect(h.state).toEqual({ __tag: "logged_out", isAuthenticating: false, error: text });
    expect(console.error).toHaveBeenCalledWith(text);
    expect(h.navigated).toEqual([]);
  });
});

describe("deployments query", () => {
  const fetching = () => harness(loggedInState("ada", "pw"));
  const request = { __tag: "deployments_request", username: "ada", password: "pw" } as const;

  it("within 10 s of page load sends no clean-up, shows the list and selects the reference", async () => {
    vi.advanceTimersByTime(5_000);
    const h = fetching();
    h.send(request);
    answerDeployments([deployment("A"), deployment("B", true)]);
    await settle();
    expect(shell.all("clear_local_deployments")).toEqual([]);
    expect(h.signedIn).toMatchObject({ isFetching: false, deploymentsStatus: "ok" });
    expect(shell.args("dir_exists")).toEqual({ path: "/data/ORNEVALDIS/deployments/B" });
    shell.next("dir_exists").resolve(true);
    await settle();
    expect(h.signedIn.selectedDeployment).toEqual({ ...deployment("B", true), isPresentOnDisk: true });
  });

  it("after more than 10 s sends one clean-up and shows the list only once it has completed", async () => {
    vi.advanceTimersByTime(12_000);
    const h = fetching();
    h.send(request);
    answerDeployments([deployment("A")], 90);
    await settle();
    expect(shell.args("clear_local_deployments")).toEqual({ deploymentsTtlInMinutes: 90 });
    expect(console.log).toHaveBeenCalledWith(
      "%cLast deployment cleaning was done more than 10 seconds ago (12), sending a cleaning request",
      "color: #1d5673",
    );
    expect(h.tags()).not.toContain("deployments_success");
    shell.next("clear_local_deployments").resolve(null);
    await settle();
    expect(h.tags()).toContain("deployments_success");

    // The clock started again: a refresh 10 s later sends nothing.
    vi.advanceTimersByTime(10_999);
    h.send(request);
    answerDeployments([deployment("A")]);
    await settle();
    expect(shell.all("clear_local_deployments")).toHaveLength(1);
  });

  it.each([
    ["fails", async () => shell.next("clear_local_deployments").reject("command failed")],
    ["never answers", async () => vi.advanceTimersByTimeAsync(CLEANING_WAIT_MS)],
  ])("shows the list when the clean-up request %s", async (_name, outcome) => {
    vi.advanceTimersByTime(11_000);
    const h = fetching();
    h.send(request);
    answerDeployments([deployment("A")]);
    await settle();
    expect(h.signedIn.isFetching).toBe(true);
    await outcome();
    await settle();
    expect(h.signedIn).toMatchObject({ isFetching: false, deployments: [deployment("A")], deploymentsStatus: "ok" });
    expect(shell.all("dir_exists")).toHaveLength(1);
  });

  it("on failure keeps the previous list and records the error", async () => {
    const h = fetching();
    h.send(request);
    answerDeployments([deployment("A")]);
    await settle();
    h.send(request);
    shell.next("http").resolve(httpAnswer(200, { errors: [{ message: "Invalid credentials" }] }));
    await settle();
    expect(h.signedIn).toMatchObject({ isFetching: false, deployments: [deployment("A")], deploymentsStatus: "error" });
    expect(String(h.signedIn.error)).toBe("Error: Invalid credentials");
  });

  it("with an empty list selects nothing", async () => {
    const h = fetching();
    h.send(request);
    answerDeployments([]);
    await settle();
    expect(h.signedIn).toMatchObject({ isFetching: false, deployments: [] });
    expect(shell.all("dir_exists")).toEqual([]);
  });

  it("a refresh selects the reference deployment again; a failed presence check changes nothing", async () => {
    const h = fetching();
    h.send({ __tag: "select_deployment_success", name: "A", isPresent: true });
    h.send(request);
    answerDeployments([deployment("A"), deployment("REF", true)]);
    await settle();
    const dispatchedBefore = h.dispatched.length;
    shell.next("dir_exists").reject("no answer");
    await settle();
    expect(h.signedIn.selectedDeployment).toEqual({ name: "A", isPresentOnDisk: true });
    expect(h.dispatched).toHaveLength(dispatchedBefore);
    expect(console.error).not.toHaveBeenCalled();
    h.send(request);
    answerDeployments([deployment("A"), deployment("REF", true)]);
    await settle();
    shell.next("dir_exists").resolve(false);
    await settle();
    expect(h.signedIn.selectedDeployment.name).toBe("REF");
  });
});

describe("launch", () => {
  const launchRequest = (app = vestra, url?: string): SessionAction => ({
    __tag: "launch_app_request",
    deploymentName: "D",
    deploymentApplicationUrl: url,
    app,
    username: "ada",
    password: "pw",
  });

  it("keeps an executable module launching until 10 s after the back end reported the start", async () => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(launchRequest(vestra));
    h.send(launchRequest(morlan));
    expect(shell.args("launch_app")).toEqual({
      executablePath: "/data/ORNEVALDIS/deployments/D/PACK/VESTRA.exe",
      username: "ada",
      password: "pw",
      deploymentName: "D",
    });
    shell.next("launch_app").resolve(null);
    await vi.advanceTimersByTimeAsync(5_000);
    shell.next("launch_app").resolve(null);
    await vi.advanceTimersByTimeAsync(4_999);
    expect(h.signedIn.launchStatus).toEqual({ __tag: "launching", apps: ["VESTRA", "MORLAN"] });
    await vi.advanceTimersByTimeAsync(1);
    expect(h.signedIn.launchStatus).toEqual({ __tag: "launching", apps: ["MORLAN"] });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(h.signedIn.launchStatus).toEqual({ __tag: "none" });
  });

  it("ends a failed launch at once and keeps why", async () => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(launchRequest(vestra));
    shell.next("launch_app").reject("cannot start VESTRA.exe: not found");
    await settle();
    expect(h.signedIn).toMatchObject({ launchStatus: { __tag: "none" }, launchError: "cannot start VESTRA.exe: not found" });
  });

  it.each([
    ["opens the web module's address without waiting", "https://zeph.example/d", [{ kind: "open", url: "https://zeph.example/d" }]],
    ["opens nothing when the web module has no address", undefined, []],
  ])("%s", async (_name, url, opened) => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(launchRequest(zeph, url));
    await settle();
    expect(shell.all("open").map((c) => c.message)).toEqual(opened);
    expect(h.signedIn.launchStatus).toEqual({ __tag: "none" });
    expect(shell.all("launch_app")).toEqual([]);
  });

  it("leaves the signed-out state alone when a launch ends after log-out", async () => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(launchRequest(vestra));
    h.send({ __tag: "logout" });
    expect(h.navigated).toEqual(["/"]);
    shell.next("launch_app").resolve(null);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(h.state).toEqual(initialSessionState);
  });
});

describe("download", () => {
  const downloadRequest = (app = vestra, url?: string): SessionAction => ({
    __tag: "download_request",
    deploymentName: "D",
    deploymentApplicationUrl: url,
    app,
    username: "ada",
    password: "pw",
  });

  it("shows progress, then checks the folder again and launches the module", async () => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(downloadRequest());
    expect(shell.next("listen").message).toEqual({ kind: "listen", event: "progress" });
    expect(shell.args("download_deployment")).toEqual({ name: "D", path: "http://127.0.0.1:8999/api/launcher/deployment/D" });
    shell.emit("progress", { downloaded: 10, total: 100, percent: 10 });
    expect(h.signedIn.dowloadStatus).toEqual(downloading(10));
    shell.next("listen").resolve(null);
    shell.emit("progress", { downloaded: 100, total: 100, percent: 100 });
    shell.next("download_deployment").resolve(null);
    await settle();
    expect(h.tags()).toEqual([
      "download_request",
      "dowload_progress",
      "dowload_progress",
      "dowload_success",
      "launch_app_request",
    ]);
    expect(shell.args("dir_exists")).toEqual({ path: "/data/ORNEVALDIS/deployments/D" });
    expect(shell.all("launch_app")).toHaveLength(1);
    // The subscription has ended.
    shell.emit("progress", { downloaded: 1, total: 1, percent: 100 });
    expect(h.tags().filter((t) => t === "dowload_progress")).toHaveLength(2);
  });

  it("ends the subscription even when its confirmation comes after the download", async () => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(downloadRequest());
    shell.next("download_deployment").resolve(null);
    await settle();
    shell.next("listen").resolve(null);
    await settle();
    shell.emit("progress", { downloaded: 1, total: 1, percent: 50 });
    expect(h.tags()).not.toContain("dowload_progress");
  });

  it("opens the web module once a download it started has finished", async () => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(downloadRequest(zeph, "https://zeph.example/d"));
    shell.next("download_deployment").resolve(null);
    await settle();
    expect(shell.all("open").map((c) => c.message)).toEqual([{ kind: "open", url: "https://zeph.example/d" }]);
    expect(h.signedIn.launchStatus).toEqual({ __tag: "none" });
  });

  it.each<[string, Record<string, unknown>, { bytesPerSecond?: number; secondsLeft?: number }]>([
    ["speed and time left", { bytesPerSecond: 12_400_000, secondsLeft: 9 }, { bytesPerSecond: 12_400_000, secondsLeft: 9 }],
    ["neither", {}, {}],
    ["figures that are not usable", { bytesPerSecond: "fast", secondsLeft: -1 }, {}],
    ["null figures", { bytesPerSecond: null, secondsLeft: null }, {}],
  ])("takes from a progress event %s", (_name, figures, expected) => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(downloadRequest());
    shell.emit("progress", { downloaded: 10, total: 100, percent: 10, ...figures });
    expect(h.dispatched.at(-1)).toEqual({ __tag: "dowload_progress", percent: 10, ...expected });
    expect(h.signedIn.dowloadStatus).toEqual(downloading(10, expected));
  });

  it("cancels on request: the \"Download cancelled\" answer ends it with nothing to report", async () => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(downloadRequest());
    h.send({ __tag: "cancel_download_request", deploymentName: "D" });
    expect(shell.args("cancel_download")).toEqual({ deploymentName: "D" });
    expect(h.signedIn.dowloadStatus).toEqual(downloading(0, { isCancelling: true }));
    shell.next("cancel_download").resolve(true);
    await settle();
    shell.next("download_deployment").reject("Download cancelled");
    await settle();
    expect(h.tags()).toEqual(["download_request", "cancel_download_request", "download_cancelled"]);
    expect(h.signedIn).toMatchObject({ dowloadStatus: { __tag: "none" }, error: "" });
    expect(console.error).not.toHaveBeenCalled();
    expect(shell.all("dir_exists")).toEqual([]);
    expect(shell.all("launch_app")).toEqual([]);
  });

  it.each([
    ["answers that no such download runs", (call: ShellCall) => call.resolve(false)],
    ["fails", (call: ShellCall) => call.reject("unknown command cancel_download")],
  ])("offers Cancel again when the cancel %s, and the download goes on", async (_name, answer) => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(downloadRequest());
    h.send({ __tag: "cancel_download_request", deploymentName: "D" });
    answer(shell.next("cancel_download"));
    await settle();
    expect(h.signedIn.dowloadStatus).toEqual(downloading(0));
    shell.next("download_deployment").resolve(null);
    await settle();
    expect(shell.all("launch_app")).toHaveLength(1);
  });

  it("on failure records the text and neither checks nor launches", async () => {
    const h = harness(loggedInState("ada", "pw"));
    h.send(downloadRequest());
    shell.next("download_deployment").reject("HTTP 404");
    await settle();
    expect(h.signedIn).toMatchObject({ dowloadStatus: { __tag: "none" }, error: "Error dowloading deployment : HTTP 404" });
    expect(console.error).toHaveBeenCalledWith("error dowloading", "HTTP 404");
    expect(shell.all("dir_exists")).toEqual([]);
    expect(shell.all("launch_app")).toEqual([]);
  });
});
