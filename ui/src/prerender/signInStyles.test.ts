// @vitest-environment node
import { beforeAll, expect, it, vi } from "vitest";
import type { SignInMarkup } from "./signInMarkup";

// As in the build: no browser around, only the stand-in window the bridge's modules hook onto.
let rendered: SignInMarkup;
beforeAll(async () => {
  vi.stubGlobal("window", {});
  const { renderSignInMarkup } = await import("./signInMarkup");
  rendered = renderSignInMarkup();
  vi.unstubAllGlobals();
}, 60_000);

it("carries a rule for every class of the drawn screen, in the chunks the style cache reads back", () => {
  const markup = `${rendered.markup.Once}${rendered.markup.Memo}`;
  expect(markup).not.toContain("<style");
  const classes = new Set([...markup.matchAll(/class="([^"]*)"/g)].flatMap((match) => match[1].split(" ")));
  const styled = [...classes].filter((name) => name.startsWith("css-") && name !== "css-0");
  expect(styled.length).toBeGreaterThan(5);
  const regular = rendered.styles.filter((chunk) => chunk.key === "css");
  expect(regular).toHaveLength(1);
  for (const name of styled) expect(regular[0].ids).toContain(name.slice("css-".length));
});

it("carries the page-wide rules: the theme's variables, the reset and the page's ground", () => {
  const globals = rendered.styles.filter((chunk) => chunk.key === "css-global");
  expect(globals.every((chunk) => chunk.ids.length === 1 && chunk.css !== "")).toBe(true);
  const css = globals.map((chunk) => chunk.css).join("");
  expect(css).toContain("--chakra-colors-");
  expect(css).toMatch(/body\{[^}]*background:#2F3A4E/i);
});
