import { act, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useMemo, useReducer } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Deployment } from "../../api/deployment";
import { SessionController } from "../../session/controller";
import { sessionReducer } from "../../session/reducer";
import { loggedInState, type LoggedInState } from "../../session/state";
import { downloading } from "../../testing/download";
import { FakeShell, httpAnswer, settle } from "../../testing/fakeShell";
import { renderWithSession } from "../../testing/render";
import { SessionContext } from "../sessionContext";
import { DeploymentsScreen } from "./DeploymentsScreen";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
});
afterEach(() => shell.uninstall());

const d = (name: string, stage?: string): Deployment => ({
  name,
  isReference: false,
  authorizedApplications: ["KV_VESTRA"],
  environmentsVariables: stage ? [`DEPLOYMENT_STAGE=${stage}`] : [],
});

const ready = (fields: Partial<LoggedInState> = {}): LoggedInState => ({
  ...loggedInState("ada", "pw"),
  isFetching: false,
  deploymentsStatus: "ok",
  deployments: [d("Été-TEST"), d("EU-PROD", "prod"), d("beta")],
  selectedDeployment: { ...d("EU-PROD", "prod"), isPresentOnDisk: true },
  ...fields,
});

const serverStatus = () => document.getElementById("server-status")!;
const pings = () => shell.all((m) => m.kind === "http" && m.url.endsWith("/ping"));

describe("DeploymentsScreen", () => {
  it("pings once on opening and shows the outcome; refresh pings again and asks for the deployments", async () => {
    const user = userEvent.setup();
    const { send } = renderWithSession(<DeploymentsScreen state={ready()} />);
    expect(document.getElementById("version-label")).toHaveTextContent("v 1.6.7");
    expect(serverStatus()).toHaveAttribute("data-status", "checking");
    await settle();
    expect(pings()).toHaveLength(1);
    pings()[0].resolve(httpAnswer(204, ""));
    await waitFor(() => expect(within(serverStatus()).getByText("On")).toBeInTheDocument());
    expect(within(serverStatus()).getByRole("img", { name: "On: the server answers" })).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Refresh" }));
    await user.click(screen.getByRole("button", { name: "Refresh" }));
    expect(pings()).toHaveLength(2); // the second press comes while the ping runs
    expect(send).toHaveBeenCalledWith({ __tag: "deployments_request", username: "ada", password: "pw" });
    pings()[1].reject("Timeout was reached");
    await waitFor(() => expect(within(serverStatus()).getByText("Off")).toBeInTheDocument());
    expect(within(serverStatus()).getByRole("img", { name: "Off: the server does not answer" })).toBeInTheDocument();
  });

  it("tells assistive technology what runs, with the download's progress as a progress bar", () => {
    const { rerender } = renderWithSession(
      <DeploymentsScreen state={ready({ dowloadStatus: downloading(42, { deploymentName: "EU-PROD" }) })} />,
    );
    expect(document.getElementById("activity-status")).toHaveAttribute("aria-live", "polite");
    expect(document.getElementById("activity-status")).toHaveTextContent(/^Downloading EU-PROD: APU ON$/);
    const progress = screen.getByRole("progressbar", { name: "Download of EU-PROD" });
    expect(progress).toHaveAttribute("aria-valuenow", "42");
    expect(progress).toHaveAttribute("aria-valuetext", "APU ON (42%)");
    rerender(<DeploymentsScreen state={ready()} />);
    expect(document.getElementById("activity-status")).toBeEmptyDOMElement();
    expect(screen.queryByRole("progressbar")).toBeNull();
  });

  it("shows the failure notice only after a failed query", () => {
    const { rerender } = renderWithSession(
      <DeploymentsScreen state={ready({ deploymentsStatus: "error", error: new Error("Invalid credentials") })} />,
    );
    const notice = document.getElementById("deployments-failure")!;
    expect(notice).toHaveTextContent("Cannot get deployments");
    expect(notice).toHaveTextContent("Error: Invalid credentials");
    rerender(<DeploymentsScreen state={ready({ error: "Error dowloading deployment : HTTP 404" })} />);
    expect(document.getElementById("deployments-failure")).toBeNull();
  });

  it("says why a launch failed", () => {
    renderWithSession(<DeploymentsScreen state={ready({ launchError: "cannot start VESTRA.exe" })} />);
    expect(document.getElementById("launch-failure")).toHaveTextContent("cannot start VESTRA.exe");
  });

  it.each<[string, Partial<LoggedInState>, boolean, boolean]>([
    ["idle", {}, false, false],
    ["fetching", { isFetching: true }, true, true],
    ["launching", { launchStatus: { __tag: "launching", apps: ["VESTRA"] } }, true, true],
    ["downloading", { dowloadStatus: downloading(3, { deploymentName: "EU-PROD" }) }, true, true],
    ["after a failed query", { deploymentsStatus: "error", error: "x" }, true, false],
  ])("%s: selector disabled %s, log-out disabled %s", (_name, fields, selectorDisabled, logoutDisabled) => {
    renderWithSession(<DeploymentsScreen state={ready(fields)} />);
    expect((document.getElementById("deployment-selector-input") as HTMLInputElement).disabled).toBe(selectorDisabled);
    expect(document.getElementById("logout-button")).toHaveProperty("disabled", logoutDisabled);
  });

  it("offers the grouped, sorted deployments and narrows them ignoring case and accents", async () => {
    const user = userEvent.setup();
    const { send } = renderWithSession(<DeploymentsScreen state={ready()} />);
    expect(screen.getByText("EU-PROD")).toBeInTheDocument();
    const input = document.getElementById("deployment-selector-input") as HTMLInputElement;
    input.focus();
    await user.keyboard("{ArrowDown}");
    const listbox = () => document.querySelector("[role=listbox]");
    expect(listbox()?.textContent).toBe("ProductionEU-PRODNon-productionbetaÉté-TEST");
    // A leading space would pick the focused option, as in any drop-down; a trailing one is ignored.
    await user.type(input, "ete ", { skipClick: true });
    expect(listbox()?.textContent).toBe("Non-productionÉté-TEST");
    await user.keyboard("{Enter}");
    expect(send).toHaveBeenCalledWith({ __tag: "select_deployment_request", name: "Été-TEST" });
    input.focus();
    await user.keyboard("{ArrowDown}");
    await user.type(input, "zzz", { skipClick: true });
    expect(screen.getByText("No options")).toBeInTheDocument();
  });

  it("shows the placeholder while nothing is selected", () => {
    renderWithSession(<DeploymentsScreen state={loggedInState("ada", "pw")} />);
    expect(screen.getByText("Deployments…")).toBeInTheDocument();
  });
});

describe("a download from a tile, through the session controller", () => {
  /** The screen on the real reducer and controller, as the application root runs it. */
  function Session({ start }: { start: LoggedInState }) {
    const [state, dispatch] = useReducer(sessionReducer, start);
    const send = useMemo(() => SessionController(() => {}, dispatch), []);
    return (
      <SessionContext.Provider value={send}>
        <DeploymentsScreen state={state as LoggedInState} />
      </SessionContext.Provider>
    );
  }

  const notOnDisk = ready({ selectedDeployment: { ...d("EU-PROD", "prod"), isPresentOnDisk: false } });
  const speed = () => document.getElementById("module-VESTRA-speed");

  it("shows speed and time left, cancels on request and goes back to idle without a failure", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const user = userEvent.setup();
    renderWithSession(<Session start={notOnDisk} />);
    await user.click(screen.getByRole("button", { name: "Download and launch VESTRA" }));
    act(() => shell.emit("progress", { downloaded: 42, total: 100, percent: 42, bytesPerSecond: 12_400_000, secondsLeft: 9 }));
    expect(speed()).toHaveTextContent(/^12\.4 MB\/s · 9 s left$/);
    act(() => shell.emit("progress", { downloaded: 43, total: 100, percent: 43 }));
    expect(speed()).toBeEmptyDOMElement();
    expect(document.getElementById("module-VESTRA-button")).toHaveTextContent("APU ON (43%)");

    await user.click(screen.getByRole("button", { name: "Cancel the download of EU-PROD" }));
    expect(shell.args("cancel_download")).toEqual({ deploymentName: "EU-PROD" });
    shell.next("cancel_download").resolve(true);
    shell.next("download_deployment").reject("Download cancelled");
    await waitFor(() => expect(screen.getByRole("button", { name: "Download and launch VESTRA" })).toBeEnabled());
    expect(screen.queryByRole("button", { name: /^Cancel/ })).toBeNull();
    expect(speed()).toBeNull();
    expect(screen.queryByRole("alert")).toBeNull();
    expect(document.getElementById("activity-status")).toBeEmptyDOMElement();
    expect(errors).not.toHaveBeenCalled();
    expect(shell.all("launch_app")).toEqual([]);
  });
});
