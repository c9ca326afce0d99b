import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Deployment } from "../api/deployment";
import { moduleCatalogue } from "../session/moduleCatalogue";
import { initialSessionState, loggedInState, type LoggedInState } from "../session/state";
import { wcagViolations } from "../testing/axe";
import { downloading } from "../testing/download";
import { FakeShell } from "../testing/fakeShell";
import { renderWithSession } from "../testing/render";
import { DeploymentsScreen } from "./deployments/DeploymentsScreen";
import { ModuleTile } from "./deployments/ModuleTile";
import { SignInScreen } from "./signIn/SignInScreen";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
});
afterEach(() => shell.uninstall());

const deployment: Deployment = {
  name: "EU-PROD",
  isReference: true,
  authorizedApplications: ["KV_VESTRA", "KV_MORLAN", "ZEPH"],
  environmentsVariables: ["DEPLOYMENT_STAGE=prod"],
  applicationsUrl: { ZEPH: { url: "https://zeph.example" } },
};

const ready = (fields: Partial<LoggedInState> = {}): LoggedInState => ({
  ...loggedInState("ada", "pw"),
  isFetching: false,
  deploymentsStatus: "ok",
  deployments: [deployment, { ...deployment, name: "beta", isReference: false, environmentsVariables: [] }],
  selectedDeployment: { ...deployment, isPresentOnDisk: true },
  ...fields,
});

describe("WCAG 2.1 A and AA audit", () => {
  it.each([
    ["sign-in screen", () => renderWithSession(<SignInScreen state={initialSessionState} />)],
    ["sign-in screen with a failure", () => renderWithSession(<SignInScreen state={{ ...initialSessionState, error: "Authentication failed" }} />)],
    ["deployments screen", () => renderWithSession(<DeploymentsScreen state={ready()} />)],
    ["deployments screen right after sign-in", () => renderWithSession(<DeploymentsScreen state={loggedInState("ada", "pw")} />)],
    ["deployments screen after a failed query", () => renderWithSession(<DeploymentsScreen state={ready({ deploymentsStatus: "error", error: "boom" })} />)],
    ["deployments screen while downloading", () => renderWithSession(<DeploymentsScreen state={ready({ selectedDeployment: { ...deployment, isPresentOnDisk: false }, dowloadStatus: downloading(42, { deploymentName: "EU-PROD", bytesPerSecond: 12_400_000, secondsLeft: 9 }) })} />)],
    ["deployments screen while a download is being cancelled", () => renderWithSession(<DeploymentsScreen state={ready({ selectedDeployment: { ...deployment, isPresentOnDisk: false }, dowloadStatus: downloading(42, { deploymentName: "EU-PROD", isCancelling: true }) })} />)],
    ["busy tile", () => renderWithSession(<ModuleTile entry={moduleCatalogue[0]} state={ready({ launchStatus: { __tag: "launching", apps: ["VESTRA"] } })} />)],
  ])("%s: no violation", async (_name, show) => {
    show();
    expect(await wcagViolations()).toEqual([]);
  });

  it("deployment selector with a search that matches nothing: no violation", async () => {
    const user = userEvent.setup();
    renderWithSession(<DeploymentsScreen state={ready()} />);
    await user.type(document.getElementById("deployment-selector-input")!, "zzz");
    expect(document.body).toHaveTextContent("No options");
    expect(await wcagViolations()).toEqual([]);
  });
});

describe("keyboard", () => {
  /** Presses Tab `count` times and gives the name (else the id) of each control reached. */
  async function tabStops(count: number): Promise<string[]> {
    const user = userEvent.setup();
    const reached: string[] = [];
    for (let i = 0; i < count; i++) {
      await user.tab();
      const focused = document.activeElement as HTMLElement;
      reached.push(focused.getAttribute("aria-label") ?? focused.id);
    }
    return reached;
  }

  it("reaches the sign-in controls in reading order", async () => {
    renderWithSession(<SignInScreen state={initialSessionState} />);
    const user = userEvent.setup();
    await user.type(document.getElementById("username")!, "ada");
    await user.type(document.getElementById("password")!, "pw");
    (document.activeElement as HTMLElement).blur();
    expect(await tabStops(4)).toEqual(["username", "password", "save-password", "login-button"]);
  });

  it("reaches the deployments screen's controls in reading order, each named", async () => {
    renderWithSession(<DeploymentsScreen state={ready()} />);
    expect(await tabStops(6)).toEqual([
      "Deployment",
      "Refresh",
      "Log out ada",
      "Launch VESTRA",
      "Launch MORLAN",
      "Open ZEPH",
    ]);
  });

  it("reaches the Cancel of a running download, the one control in use meanwhile", async () => {
    const selectedDeployment = { ...deployment, isPresentOnDisk: false };
    renderWithSession(<DeploymentsScreen state={ready({ selectedDeployment, dowloadStatus: downloading(42, { deploymentName: "EU-PROD" }) })} />);
    // The next Tab leaves the controls for the page itself.
    expect(await tabStops(2)).toEqual(["Cancel the download of EU-PROD", ""]);
  });
});
