import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { moduleCatalogue, type ModuleEntry } from "../../session/moduleCatalogue";
import { loggedInState, type LoggedInState } from "../../session/state";
import { downloading } from "../../testing/download";
import { FakeShell } from "../../testing/fakeShell";
import { renderWithSession } from "../../testing/render";
import { ModuleTile } from "./ModuleTile";

const [vestra, morlan, , , zeph] = moduleCatalogue;

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
});
afterEach(() => shell.uninstall());

const ready = (fields: Partial<LoggedInState> = {}, isPresentOnDisk = true): LoggedInState => ({
  ...loggedInState("ada", "pw"),
  isFetching: false,
  deploymentsStatus: "ok",
  selectedDeployment: {
    name: "D",
    isPresentOnDisk,
    isReference: false,
    authorizedApplications: ["KV_VESTRA", "KV_MORLAN", "ZEPH"],
    applicationsUrl: { ZEPH: { url: "https://zeph.example/d" } },
  },
  ...fields,
});

/** The button's text as the user sees it: without the spinner's hidden label and hidden content. */
function visibleText(element: Element): string {
  if (element.classList.contains("chakra-spinner")) return "";
  if (element !== document.body && getComputedStyle(element).opacity === "0") return "";
  return [...element.childNodes]
    .map((node) => (node.nodeType === Node.TEXT_NODE ? node.textContent : node instanceof Element ? visibleText(node) : ""))
    .join("");
}

const tileButton = (name: string) => document.getElementById(`module-${name}-button`) as HTMLButtonElement | null;

describe("ModuleTile", () => {
  it.each<[string, LoggedInState, string | null]>([
    ["fetching: spinner alone", ready({ isFetching: true }), ""],
    ["this module launching", ready({ launchStatus: { __tag: "launching", apps: ["VESTRA"] } }), "Takeoff"],
    ["downloading: the stage label", ready({ dowloadStatus: downloading(42) }), "APU ON (42%)"],
    [
      "launching wins over fetching",
      ready({ isFetching: true, launchStatus: { __tag: "launching", apps: ["VESTRA"] } }),
      "Takeoff",
    ],
    ["another module launching: usable", ready({ launchStatus: { __tag: "launching", apps: ["MORLAN"] } }), null],
    ["idle: usable", ready(), null],
  ])("%s", (_name, state, busyText) => {
    renderWithSession(<ModuleTile entry={vestra} state={state} />);
    const button = tileButton("VESTRA")!;
    if (busyText === null) {
      expect(button).not.toHaveAttribute("data-loading");
      expect(button).toBeEnabled();
      expect(visibleText(button)).toBe("Launch");
    } else {
      expect(button).toHaveAttribute("data-loading");
      expect(button).toBeDisabled();
      expect(visibleText(button)).toBe(busyText);
    }
  });

  it.each<[string, LoggedInState, string | null]>([
    [
      "speed and time left from the last progress event",
      ready({ dowloadStatus: downloading(42, { bytesPerSecond: 12_400_000, secondsLeft: 9 }) }),
      "12.4 MB/s · 9 s left",
    ],
    ["no figures from an event without them", ready({ dowloadStatus: downloading(42) }), ""],
    [
      "nothing on the tile of another module",
      ready({ dowloadStatus: downloading(42, { moduleName: "MORLAN", bytesPerSecond: 1e6, secondsLeft: 9 }) }),
      null,
    ],
    ["nothing while the module launches", ready({ launchStatus: { __tag: "launching", apps: ["VESTRA"] } }), null],
    [
      "nothing while the module launches, even beside a download",
      ready({ launchStatus: { __tag: "launching", apps: ["VESTRA"] }, dowloadStatus: downloading(42, { secondsLeft: 9 }) }),
      null,
    ],
  ])("download details: %s", (_name, state, figures) => {
    renderWithSession(<ModuleTile entry={vestra} state={state} />);
    const cancel = screen.queryByRole("button", { name: "Cancel the download of D" });
    const speed = document.getElementById("module-VESTRA-speed");
    if (figures === null) {
      expect(cancel).toBeNull();
      expect(speed).toBeNull();
    } else {
      expect(cancel).toBeEnabled();
      expect(visibleText(cancel!)).toBe("Cancel");
      expect(speed?.textContent).toBe(figures);
      expect(visibleText(tileButton("VESTRA")!)).toBe("APU ON (42%)");
    }
  });

  it("cancels the download it started, once; its tile is not marked busy, so that readers reach Cancel", async () => {
    const user = userEvent.setup();
    const tiles = (state: LoggedInState) => (
      <>
        <ModuleTile entry={vestra} state={state} />
        <ModuleTile entry={morlan} state={state} />
      </>
    );
    const { send, rerender } = renderWithSession(tiles(ready({ dowloadStatus: downloading(42) }, false)));
    expect(screen.getByTestId("module-VESTRA")).toHaveAttribute("aria-busy", "false");
    expect(screen.getByTestId("module-MORLAN")).toHaveAttribute("aria-busy", "true");
    await user.click(screen.getByRole("button", { name: "Cancel the download of D" }));
    expect(send).toHaveBeenCalledWith({ __tag: "cancel_download_request", deploymentName: "D" });
    rerender(tiles(ready({ dowloadStatus: downloading(42, { isCancelling: true }) }, false)));
    expect(screen.getByRole("button", { name: "Cancel the download of D" })).toBeDisabled();
  });

  it.each([
    ["not granted", ready({ selectedDeployment: { name: "D", isPresentOnDisk: true, authorizedApplications: ["ZEPH"] } })],
    ["no list of rights", ready({ selectedDeployment: { name: "D", isPresentOnDisk: false } })],
    ["nothing selected", loggedInState("ada", "pw")],
  ])("is unavailable when %s", (_name, state) => {
    renderWithSession(<ModuleTile entry={vestra} state={state} />);
    expect(tileButton("VESTRA")).toBeNull();
    expect(screen.getByRole("heading", { name: "Unavailable" })).toBeInTheDocument();
    expect(screen.getByText("Module not available or no rights granted")).toBeInTheDocument();
  });

  it("launches a module of a deployment on disk, with the web module's address", async () => {
    const user = userEvent.setup();
    const { send } = renderWithSession(<ModuleTile entry={zeph} state={ready()} />);
    expect(screen.queryByTestId("download-icon")).toBeNull();
    expect(tileButton("ZEPH")).toHaveTextContent("Open");
    await user.click(tileButton("ZEPH")!);
    expect(send).toHaveBeenCalledWith({
      __tag: "launch_app_request",
      deploymentName: "D",
      deploymentApplicationUrl: "https://zeph.example/d",
      app: zeph,
      username: "ada",
      password: "pw",
    });
  });

  it("shows the download icon and downloads when the deployment is not on disk; the icon goes once it is", async () => {
    const user = userEvent.setup();
    const { send, rerender } = renderWithSession(<ModuleTile entry={morlan} state={ready({}, false)} />);
    expect(screen.getByTestId("download-icon")).toBeInTheDocument();
    await user.click(tileButton("MORLAN")!);
    expect(send).toHaveBeenCalledWith(
      expect.objectContaining({ __tag: "download_request", deploymentName: "D", app: morlan, username: "ada" }),
    );
    rerender(<ModuleTile entry={morlan} state={ready()} />);
    expect(screen.queryByTestId("download-icon")).toBeNull();
  });

  it("is dimmed and ignores the mouse and the keyboard after a failed query", async () => {
    const user = userEvent.setup();
    const { send } = renderWithSession(<ModuleTile entry={vestra} state={ready({ deploymentsStatus: "error", error: "boom" })} />);
    expect(tileButton("VESTRA")).toHaveStyle({ opacity: "0.5", pointerEvents: "none" });
    expect(tileButton("VESTRA")).toHaveAttribute("aria-disabled", "true");
    tileButton("VESTRA")!.focus();
    await user.keyboard("{Enter} ");
    expect(send).not.toHaveBeenCalled();
  });

  it.each<[string, string, ModuleEntry, LoggedInState]>([
    ["Launch VESTRA", "Launch", vestra, ready()],
    ["Open ZEPH", "Open", zeph, ready()],
    ["Download and launch VESTRA", "Launch", vestra, ready({}, false)],
    ["Download and open ZEPH", "Open", zeph, ready({}, false)],
    ["Download and launch VESTRA", "", vestra, ready({ isFetching: true }, false)],
    ["Takeoff: launching VESTRA of D", "Takeoff", vestra, ready({ launchStatus: { __tag: "launching", apps: ["VESTRA"] } })],
    ["Takeoff: opening ZEPH of D", "Takeoff", zeph, ready({ launchStatus: { __tag: "launching", apps: ["ZEPH"] } })],
    ["APU ON (42%): downloading D to launch VESTRA", "APU ON (42%)", vestra, ready({ dowloadStatus: downloading(42) }, false)],
    [
      "Engine start (60%): downloading D to open ZEPH",
      "Engine start (60%)",
      zeph,
      ready({ dowloadStatus: downloading(60, { moduleName: "ZEPH" }) }, false),
    ],
    [
      "APU ON (42%): MORLAN waits for the download of D",
      "APU ON (42%)",
      morlan,
      ready({ dowloadStatus: downloading(42) }, false),
    ],
  ])("names its button %j for assistive technology while showing %j", (name, shown, entry, state) => {
    renderWithSession(<ModuleTile entry={entry} state={state} />);
    const button = tileButton(entry.name)!;
    expect(button).toHaveAccessibleName(name);
    expect(visibleText(button)).toBe(shown);
  });
});
