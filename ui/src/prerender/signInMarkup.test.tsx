import { act, fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { StrictMode } from "react";
import { hydrateRoot, type Root } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { Page } from "../Page";
import { FakeShell, settle } from "../testing/fakeShell";
import { endDrawnScreen, takeLoginPressedBeforeStart } from "./drawnScreen";
import { DRAWN_SCREEN_GLOBAL, DRAWN_SCREEN_SCRIPT, STARTING_TEXT } from "./drawnScreenScript";
import { renderSignInMarkup, type SignInMarkup } from "./signInMarkup";
import { MEMO_TEMPLATE_ID, STORED_MODE_SCRIPT } from "./storedModeScript";

let rendered: SignInMarkup;
beforeAll(() => {
  rendered = renderSignInMarkup();
});

let root: Root | undefined;
let shell: FakeShell | undefined;
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  shell?.uninstall();
  shell = undefined;
  endDrawnScreen();
  takeLoginPressedBeforeStart();
  document.body.innerHTML = "";
});

/**
 * The body of the built index.html: the root, the "Memo" template and the scripts that let the
 * drawn screen answer and pick the stored mode's screen. The page's script is held back until
 * takeOver.
 */
function loadBuiltBody(): HTMLElement {
  document.body.innerHTML =
    `<div id="root">${rendered.markup.Once}</div>` +
    `<template id="${MEMO_TEMPLATE_ID}">${rendered.markup.Memo}</template>`;
  new Function(DRAWN_SCREEN_SCRIPT)();
  new Function(STORED_MODE_SCRIPT)();
  return document.getElementById("root")!;
}

/** What main.tsx does once the page's script runs: the drawn screen handed over, then hydrated. */
async function takeOver(container: HTMLElement, options: { onRecoverableError?: (error: unknown) => void } = {}) {
  await act(async () => {
    endDrawnScreen();
    root = hydrateRoot(
      container,
      <StrictMode>
        <BrowserRouter>
          <Page />
        </BrowserRouter>
      </StrictMode>,
      options,
    );
  });
}

it.each<[string, string | null, boolean]>([
  ["none", null, false],
  ["Once", JSON.stringify("Once"), false],
  ["Memo", JSON.stringify("Memo"), true],
  ["Memo, not as JSON", "Memo", false],
  ["another text", JSON.stringify("Always"), false],
])("the page takes over the drawn sign-in screen as it is; stored mode: %s", async (_name, stored, ticked) => {
  if (stored !== null) localStorage.setItem("loginMode", stored);
  const container = loadBuiltBody();
  expect(document.getElementById(MEMO_TEMPLATE_ID)).toBeNull();
  const drawn = container.innerHTML;
  expect(document.getElementById("sign-in-screen")).toBeNull();

  const errors = vi.spyOn(console, "error");
  const recoverable = vi.fn();
  await takeOver(container, { onRecoverableError: recoverable });

  // A mismatch would be reported (attributes) or the screen drawn anew (structure, text).
  expect(errors).not.toHaveBeenCalled();
  expect(recoverable).not.toHaveBeenCalled();
  // Taken over, the screen carries its id (it answers now), and React has given the box an empty
  // value attribute, which draws nothing; the rest is as drawn.
  const screenElement = document.getElementById("sign-in-screen")!;
  expect(screenElement).not.toBeNull();
  screenElement.removeAttribute("id");
  expect(container.innerHTML.replaceAll(' value=""', "")).toBe(drawn.replaceAll(' value=""', ""));
  // The box as drawn, and as the screen's state has it.
  expect(document.querySelector(".chakra-checkbox__control")!.hasAttribute("data-checked")).toBe(ticked);
  expect(screen.getByRole("checkbox", { name: "Save password ?" })).toHaveProperty("checked", ticked);
});

it("keeps what the user typed and ticked on the drawn screen before the script took it over", async () => {
  const container = loadBuiltBody();
  (document.getElementById("username") as HTMLInputElement).value = "ada";
  (document.getElementById("password") as HTMLInputElement).value = "pw";
  (document.getElementById("save-password") as HTMLInputElement).checked = true;

  await takeOver(container);

  expect(screen.getByRole("button", { name: "Login" })).toBeEnabled();
  expect(document.querySelector(".chakra-checkbox__control")!.hasAttribute("data-checked")).toBe(true);
  expect(localStorage.getItem("loginMode")).toBe(JSON.stringify("Memo"));
});

describe("before the page's script has started", () => {
  const field = (id: string) => document.getElementById(id) as HTMLInputElement;
  const loginButton = () => document.getElementById("login-button") as HTMLButtonElement;
  /** An element and all within it, its attributes in order of name, the checked one aside (a click sets the property only). */
  const canonical = (element: Element): string => {
    const attributes = [...element.attributes]
      .filter((attribute) => attribute.name !== "checked")
      .map((attribute) => `${attribute.name}=${JSON.stringify(attribute.value)}`)
      .sort();
    return `<${element.localName} ${attributes.join(" ")}>${[...element.children].map(canonical).join("")}${element.children.length === 0 ? element.textContent : ""}</>`;
  };
  const drawnBox = (markup: string) => {
    const holder = document.createElement("div");
    holder.innerHTML = markup;
    return canonical(holder.querySelector(".chakra-checkbox")!);
  };
  const shownBox = () => canonical(document.querySelector(".chakra-checkbox")!);

  it.each<["Once" | "Memo", number, "Once" | "Memo"]>([
    ["Once", 1, "Memo"],
    ["Once", 2, "Once"],
    ["Memo", 1, "Once"],
    ["Memo", 2, "Memo"],
  ])("stored %s, the box clicked %i times: drawn and stored as %s at once, kept once taken over", async (stored, clicks, shown) => {
    localStorage.setItem("loginMode", JSON.stringify(stored));
    const user = userEvent.setup();
    const container = loadBuiltBody();
    for (let click = 1; click <= clicks; click++) {
      await user.click(screen.getByRole("checkbox", { name: "Save password ?" }));
      const now = click % 2 === 1 ? (stored === "Memo" ? "Once" : "Memo") : stored;
      expect(shownBox()).toBe(drawnBox(rendered.markup[now]));
      expect(localStorage.getItem("loginMode")).toBe(JSON.stringify(now));
    }

    const errors = vi.spyOn(console, "error");
    const recoverable = vi.fn();
    await takeOver(container, { onRecoverableError: recoverable });
    expect(errors).not.toHaveBeenCalled();
    expect(recoverable).not.toHaveBeenCalled();
    const box = screen.getByRole("checkbox", { name: "Save password ?" });
    expect(box).toHaveProperty("checked", shown === "Memo");
    expect(document.querySelector(".chakra-checkbox__control")!.hasAttribute("data-checked")).toBe(shown === "Memo");
    // Taken over, the box answers as before: one more click clears or ticks it.
    await user.click(box);
    expect(localStorage.getItem("loginMode")).toBe(JSON.stringify(shown === "Memo" ? "Once" : "Memo"));
  });

  it.each<[string, "Once" | "Memo", string, string, boolean]>([
    ["a user name in Memo mode looks up the stored password", "Memo", "ada", "", true],
    ["a user name and a password in Memo mode keep the typed password", "Memo", "ada", "typed", false],
    ["a user name in Once mode looks nothing up", "Once", "ada", "", false],
  ])("filled before the takeover, %s once taken over", async (_name, mode, username, password, looksUp) => {
    localStorage.setItem("loginMode", JSON.stringify(mode));
    vi.spyOn(console, "log").mockImplementation(() => {});
    shell = new FakeShell();
    const user = userEvent.setup();
    const container = loadBuiltBody();
    await user.type(field("username"), username);
    if (password) await user.type(field("password"), password);
    expect(shell.calls).toEqual([]);

    await takeOver(container);
    await settle();
    const lookups = shell.all("find_user_credentials");
    expect(lookups.map((call) => call.message)).toEqual(
      looksUp ? [expect.objectContaining({ args: { login: "ada" } })] : [],
    );
    if (looksUp) {
      await act(async () => lookups[0].resolve(["ada", "s3cret"]));
      expect(field("password").value).toBe("s3cret");
      expect(console.log).toHaveBeenCalledWith("Found credentials in store for : ada");
    } else {
      expect(field("password").value).toBe(password);
    }
    expect(field("username").value).toBe("ada");
  });

  it.each<[string, string, (user: ReturnType<typeof userEvent.setup>) => Promise<void>, boolean]>([
    ["Enter in the password field: a sign on the button, one sign-in", "pw", (user) => user.type(field("password"), "{Enter}"), true],
    ["a click on Login: a sign on the button, one sign-in", "pw", (user) => user.click(loginButton()), true],
    ["Enter with the password empty: nothing", "", (user) => user.type(field("username"), "{Enter}"), false],
  ])("before the takeover, no page load; %s once taken over", async (_name, password, press, signsIn) => {
    shell = new FakeShell();
    const user = userEvent.setup();
    const container = loadBuiltBody();
    const submits: boolean[] = [];
    const onSubmit = (event: Event) => submits.push(event.defaultPrevented);
    window.addEventListener("submit", onSubmit);
    await user.type(field("username"), "ada");
    if (password) await user.type(field("password"), password);
    expect(loginButton().disabled).toBe(!signsIn);
    await press(user);
    // Pressed again while waiting: still one sign-in.
    fireEvent.submit(document.getElementById("login-form")!);
    window.removeEventListener("submit", onSubmit);
    expect(submits.every((prevented) => prevented)).toBe(true);
    expect(loginButton().textContent).toBe(signsIn ? STARTING_TEXT : "Login");
    expect(loginButton().disabled).toBe(true);
    expect(shell.calls).toEqual([]);

    const errors = vi.spyOn(console, "error");
    const recoverable = vi.fn();
    await takeOver(container, { onRecoverableError: recoverable });
    await settle();
    expect(errors).not.toHaveBeenCalled();
    expect(recoverable).not.toHaveBeenCalled();
    expect(shell.all("authenticate").map((call) => call.message)).toEqual(
      signsIn ? [expect.objectContaining({ args: { login: "ada", pwd: "pw", mode: "Once" } })] : [],
    );
    expect(loginButton().hasAttribute("data-loading")).toBe(signsIn);
    expect(loginButton().disabled).toBe(true);
    expect((window as unknown as Record<string, unknown>)[DRAWN_SCREEN_GLOBAL]).toBeUndefined();
  });
});
