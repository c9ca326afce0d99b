import { fireEvent, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { initialSessionState, type LoggedOutState } from "../../session/state";
import { FakeShell, settle } from "../../testing/fakeShell";
import { renderWithSession } from "../../testing/render";
import { SignInScreen } from "./SignInScreen";

let shell: FakeShell;
beforeEach(() => {
  shell = new FakeShell();
  vi.spyOn(console, "log").mockImplementation(() => {});
});
afterEach(() => shell.uninstall());

const field = (id: string) => document.getElementById(id) as HTMLInputElement;
const loginButton = () => screen.getByRole("button", { name: "Login" });
const showSignIn = (state: LoggedOutState = initialSessionState) => renderWithSession(<SignInScreen state={state} />);

describe("submitting", () => {
  it.each([
    ["", "", false],
    ["ada", "", false],
    ["", "pw", false],
    ["ada", "pw", true],
  ])("user %j and password %j: button enabled and Enter submitting: %s", async (username, password, enabled) => {
    const user = userEvent.setup();
    const { send } = showSignIn();
    if (username) await user.type(field("username"), username);
    if (password) await user.type(field("password"), password);
    expect(loginButton()).toHaveProperty("disabled", !enabled);
    await user.type(field("password"), "{Enter}");
    expect(send).toHaveBeenCalledTimes(enabled ? 1 : 0);
    if (enabled) {
      expect(send).toHaveBeenCalledWith({ __tag: "login_request", username: "ada", password: "pw", mode: "Once" });
    }
  });

  it("is busy while signing in, and shows the last failure exactly as received", () => {
    showSignIn({ __tag: "logged_out", isAuthenticating: true, error: "Authentication failed <&>" });
    const button = document.getElementById("login-button") as HTMLButtonElement;
    expect(button.disabled).toBe(true);
    expect(button).toHaveAttribute("data-loading");
    expect(document.getElementById("login-error")).toHaveTextContent(/^Authentication failed <&>$/);
  });

  it("shows no notice without a failure", () => {
    showSignIn();
    expect(document.getElementById("login-error")).toBeNull();
  });
});

describe("sign-in mode", () => {
  it("writes Once on the very first start; the checkbox switches and stores the mode", async () => {
    const user = userEvent.setup();
    const { send } = showSignIn();
    expect(localStorage.getItem("loginMode")).toBe('"Once"');
    const checkbox = screen.getByRole("checkbox", { name: "Save password ?" });
    expect(checkbox).not.toBeChecked();
    await user.click(checkbox);
    expect(localStorage.getItem("loginMode")).toBe('"Memo"');
    await user.type(field("username"), "ada");
    await user.type(field("password"), "pw{Enter}");
    expect(send).toHaveBeenCalledWith(expect.objectContaining({ mode: "Memo" }));
    await user.click(checkbox);
    expect(localStorage.getItem("loginMode")).toBe('"Once"');
  });

  it.each([
    ['"Memo"', true],
    ['"Once"', false],
    ["Memo", false],
    ["{broken", false],
  ])("a stored %s shows the box ticked: %s", (stored, ticked) => {
    localStorage.setItem("loginMode", stored);
    showSignIn();
    expect(screen.getByRole("checkbox") as HTMLInputElement).toHaveProperty("checked", ticked);
  });
});

describe("stored-credential lookup", () => {
  it("fills both fields when the web view fills the user name in Memo mode", async () => {
    localStorage.setItem("loginMode", '"Memo"');
    showSignIn();
    fireEvent.input(field("username"), { target: { value: "ada" } });
    await settle();
    expect(shell.args("find_user_credentials")).toEqual({ login: "ada" });
    shell.next("find_user_credentials").resolve(["ada", "s3cret"]);
    await waitFor(() => expect(field("password").value).toBe("s3cret"));
    expect(field("username").value).toBe("ada");
    expect(console.log).toHaveBeenCalledWith("Found credentials in store for : ada");
    expect(JSON.stringify(vi.mocked(console.log).mock.calls)).not.toContain("s3cret");
  });

  it("keeps the fields and logs when nothing is stored", async () => {
    localStorage.setItem("loginMode", '"Memo"');
    showSignIn();
    fireEvent.input(field("username"), { target: { value: "bob" } });
    await settle();
    shell.next("find_user_credentials").reject({ Auth: "No password stored" });
    await waitFor(() => expect(console.log).toHaveBeenCalledWith("No credentials found in store for : bob"));
    expect(field("password").value).toBe("");
  });

  it("never looks up while the user types, nor in Once mode", async () => {
    const user = userEvent.setup();
    localStorage.setItem("loginMode", '"Memo"');
    const { unmount } = showSignIn();
    await user.type(field("username"), "ada");
    await user.paste("x");
    expect(shell.all("find_user_credentials")).toEqual([]);
    unmount();

    localStorage.setItem("loginMode", '"Once"');
    showSignIn();
    fireEvent.input(field("username"), { target: { value: "ada" } });
    await settle();
    expect(shell.all("find_user_credentials")).toEqual([]);
    expect(field("username").value).toBe("ada");
  });
});
