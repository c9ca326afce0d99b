import { act, screen } from "@testing-library/react";
import { StrictMode } from "react";
import { hydrateRoot, type Root } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import { afterEach, beforeAll, expect, it, vi } from "vitest";
import { Page } from "../Page";
import { renderSignInMarkup, type SignInMarkup } from "./signInMarkup";
import { MEMO_TEMPLATE_ID, STORED_MODE_SCRIPT } from "./storedModeScript";

let rendered: SignInMarkup;
beforeAll(() => {
  rendered = renderSignInMarkup();
});

let root: Root | undefined;
afterEach(() => {
  act(() => root?.unmount());
  root = undefined;
  document.body.innerHTML = "";
});

/** The body of the built index.html: the root, the "Memo" template and the script that picks. */
function loadBuiltBody(): HTMLElement {
  document.body.innerHTML =
    `<div id="root">${rendered.markup.Once}</div>` +
    `<template id="${MEMO_TEMPLATE_ID}">${rendered.markup.Memo}</template>`;
  new Function(STORED_MODE_SCRIPT)();
  return document.getElementById("root")!;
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
  await act(async () => {
    root = hydrateRoot(
      container,
      <StrictMode>
        <BrowserRouter>
          <Page />
        </BrowserRouter>
      </StrictMode>,
      { onRecoverableError: recoverable },
    );
  });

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

  await act(async () => {
    root = hydrateRoot(
      container,
      <StrictMode>
        <BrowserRouter>
          <Page />
        </BrowserRouter>
      </StrictMode>,
    );
  });

  expect(screen.getByRole("button", { name: "Login" })).toBeEnabled();
  expect(document.querySelector(".chakra-checkbox__control")!.hasAttribute("data-checked")).toBe(true);
  expect(localStorage.getItem("loginMode")).toBe(JSON.stringify("Memo"));
});
