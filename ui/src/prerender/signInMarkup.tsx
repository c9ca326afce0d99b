import createCache, { type EmotionCache } from "@emotion/cache";
import { CacheProvider } from "@emotion/react";
import { StrictMode } from "react";
import { renderToString } from "react-dom/server";
import { StaticRouter } from "react-router-dom/server";
import { Page } from "../Page";
import type { AuthMode } from "../api/commands";
import { LOGIN_MODE_KEY } from "../screens/signIn/loginMode";

/** Style rules the markup needs, as the kit's style cache will find them in the page's head. */
export interface StyleChunk {
  /** "css" for the rules of class names, "css-global" for page-wide rules. */
  key: string;
  ids: string[];
  css: string;
}

/** The page as it first shows: its markup for each stored sign-in mode, and the rules it needs. */
export interface SignInMarkup {
  markup: Record<AuthMode, string>;
  styles: StyleChunk[];
}

/**
 * A stand-in for the web view's storage while a markup is made: the sign-in screen reads the
 * stored mode as it first draws.
 */
function withStoredMode<T>(mode: AuthMode, render: () => T): T {
  const values = new Map([[LOGIN_MODE_KEY, JSON.stringify(mode)]]);
  const storage = {
    getItem: (key: string) => values.get(key) ?? null,
    setItem: (key: string, value: string) => void values.set(key, String(value)),
    removeItem: (key: string) => void values.delete(key),
  };
  const own = Object.getOwnPropertyDescriptor(globalThis, "localStorage");
  Object.defineProperty(globalThis, "localStorage", { value: storage, configurable: true, writable: true });
  try {
    return render();
  } finally {
    if (own) Object.defineProperty(globalThis, "localStorage", own);
    else delete (globalThis as { localStorage?: unknown }).localStorage;
  }
}

/**
 * The rules the cache gathered, in the shape the kit's client-side cache reads back: page-wide
 * rules one chunk each, the rules of class names together. Marked as present, no rule is added a
 * second time when the script takes the markup over.
 */
function styleChunks(cache: EmotionCache): StyleChunk[] {
  const globals: StyleChunk[] = [];
  const regular: StyleChunk = { key: cache.key, ids: [], css: "" };
  for (const [id, rules] of Object.entries(cache.inserted)) {
    if (typeof rules !== "string") continue;
    if (cache.registered[`${cache.key}-${id}`] !== undefined) {
      regular.ids.push(id);
      regular.css += rules;
    } else {
      globals.push({ key: `${cache.key}-global`, ids: [id], css: rules });
    }
  }
  return [...globals, regular];
}

/**
 * Renders the page at "/" as the script will first render it, once with each stored sign-in mode:
 * the sign-in screen, its look included. The build writes it into index.html so that the window
 * can show the screen before the script has run.
 */
export function renderSignInMarkup(): SignInMarkup {
  const cache = createCache({ key: "css" });
  // Gather the rules in the cache instead of writing them beside the elements.
  cache.compat = true;
  const render = (mode: AuthMode) =>
    withStoredMode(mode, () =>
      renderToString(
        <CacheProvider value={cache}>
          <StrictMode>
            <StaticRouter location="/">
              <Page />
            </StaticRouter>
          </StrictMode>
        </CacheProvider>,
      ),
    );
  const markup = { Once: render("Once"), Memo: render("Memo") };
  return { markup, styles: styleChunks(cache) };
}
