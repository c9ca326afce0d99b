import { render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { MemoryRouter, useLocation } from "react-router-dom";
import { App } from "./App";
import { resetLastCleaningTime } from "./session/cleaningThrottle";
import { FakeShell, httpAnswer, settle } from "./testing/fakeShell";
import { ThemeRoot } from "./theme/ThemeRoot";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => shell.uninstall());

let path = "";
function PathProbe() {
  path = useLocation().pathname;
  return null;
}

const graphql = () => shell.next((m) => m.kind === "http" && m.url.endsWith("/graphql"));

it("keeps the screen in step with the session, whatever route the page was loaded at", async () => {
  const user = userEvent.setup();
  render(
    <ThemeRoot>
      <MemoryRouter initialEntries={["/deployments"]}>
        <App />
        <PathProbe />
      </MemoryRouter>
    </ThemeRoot>,
  );
  // Signed out: the sign-in screen, even on the deployments route.
  expect(screen.getByRole("heading", { name: "Log in" })).toBeInTheDocument();
  expect(document.querySelector(".App")).not.toBeNull();

  await user.type(document.getElementById("username")!, "ada");
  await user.type(document.getElementById("password")!, "pw{Enter}");
  shell.next("authenticate").resolve(null);
  // The deployments screen is loaded on first use; the first load compiles its module.
  await waitFor(() => expect(document.getElementById("logout-button")).toHaveTextContent("ada"), { timeout: 20_000 });
  expect(path).toBe("/deployments");

  // The list comes within the clean-up's 10 seconds of the page's load, however long the sign-in
  // took on a busy machine: no clean-up request holds it back.
  resetLastCleaningTime();
  graphql().resolve(
    httpAnswer(200, {
      data: {
        getAvailableDeploymentsForUser: {
          launcherDeploymentTTLMinutes: 60,
          availableDeployments: [{ name: "EU-PROD", isReference: "true", authorizedApplications: ["KV_VESTRA"] }],
        },
      },
    }),
  );
  await settle();
  shell.next("dir_exists").resolve(true);
  await waitFor(() => expect(document.getElementById("module-VESTRA-button")).toHaveTextContent("Launch"));

  await user.click(document.getElementById("logout-button")!);
  await waitFor(() => expect(screen.getByRole("heading", { name: "Log in" })).toBeInTheDocument());
  expect(path).toBe("/");
});
