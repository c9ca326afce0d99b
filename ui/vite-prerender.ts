import { createServer, type IndexHtmlTransformContext, type Plugin } from "vite";
import type { SignInMarkup } from "./src/prerender/signInMarkup";
import { DRAWN_SCREEN_SCRIPT } from "./src/prerender/drawnScreenScript";
import { MEMO_TEMPLATE_ID, STORED_MODE_SCRIPT } from "./src/prerender/storedModeScript";

/** Renders the sign-in screen with the page's own code, through a Vite server for the build. */
async function renderSignIn(root: string): Promise<SignInMarkup> {
  const server = await createServer({
    root,
    configFile: false,
    logLevel: "error",
    appType: "custom",
    esbuild: { jsx: "automatic" },
    server: { middlewareMode: true, hmr: false, watch: null },
    optimizeDeps: { noDiscovery: true, include: [] },
  });
  // The bridge's modules hook themselves onto the window as they load; nothing is called here.
  const hadWindow = "window" in globalThis;
  if (!hadWindow) Object.assign(globalThis, { window: {} });
  try {
    const module = await server.ssrLoadModule("/src/prerender/signInMarkup.tsx");
    return (module as typeof import("./src/prerender/signInMarkup")).renderSignInMarkup();
  } finally {
    if (!hadWindow) delete (globalThis as { window?: unknown }).window;
    await server.close();
  }
}

function latinFontFile(context: IndexHtmlTransformContext): string {
  const file = Object.keys(context.bundle ?? {}).find((name) => /\/open-sans-latin-400-normal-[^/]*\.woff2$/.test(name));
  if (!file) throw new Error("prerender: the build has no Latin Open Sans face");
  return file;
}

/**
 * Started at the end of the body: the page's script, once the window has painted the drawn screen
 * (the frame after the first animation frame), or after 200 ms if no frame comes (a hidden window
 * runs no animation frames). Fetched meanwhile through the head's modulepreload.
 */
function scriptStarter(src: string): string {
  return `(function () {
  var started = false;
  function start() {
    if (started) return;
    started = true;
    import(${JSON.stringify(src)});
  }
  requestAnimationFrame(function () { setTimeout(start); });
  setTimeout(start, 200);
})();`;
}

function replaceOnce(html: string, search: string, replacement: string): string {
  if (!html.includes(search)) throw new Error(`prerender: index.html has no ${search}`);
  return html.replace(search, () => replacement);
}

/**
 * Writes the sign-in screen into the built index.html: its markup in the root (and in a template
 * for the mode "Memo", picked before the first paint), the style rules it needs in the head, the
 * colour mode the kit would set, and a preload of the Latin font face. The page's script is
 * preloaded in the head and started once the window has painted: the window shows the screen,
 * fonts included, without waiting for the script, which then takes the markup over as it is
 * (hydration) instead of drawing it. Until then a short script of its own lets the drawn screen
 * answer the user (drawnScreenScript.ts).
 */
export function prerenderSignIn(): Plugin {
  let root = "";
  return {
    name: "prerender-sign-in",
    apply: "build",
    configResolved(config) {
      root = config.root;
    },
    transformIndexHtml: {
      order: "post",
      async handler(html, context) {
        const { markup, styles } = await renderSignIn(root);
        const styleTags = styles
          .filter((chunk) => chunk.css !== "")
          .map((chunk) => `<style data-emotion="${chunk.key} ${chunk.ids.join(" ")}">${chunk.css}</style>`)
          .join("\n    ");
        const preload = `<link rel="preload" href="/${latinFontFile(context)}" as="font" type="font/woff2" crossorigin>`;
        const entries = [...html.matchAll(/<script type="module" crossorigin src="([^"]+)"><\/script>/g)];
        if (entries.length !== 1) throw new Error("prerender: index.html has not exactly one module script");
        const [entryTag, entrySrc] = entries[0];
        let page = replaceOnce(html, entryTag, `<link rel="modulepreload" crossorigin href="${entrySrc}">`);
        page = replaceOnce(page, "<html lang=\"en\">", `<html lang="en" data-theme="dark" style="color-scheme: dark;">`);
        page = replaceOnce(page, "</title>", `</title>\n    ${preload}`);
        page = replaceOnce(page, "</head>", `  ${styleTags}\n  </head>`);
        page = replaceOnce(page, "<body>", `<body class="chakra-ui-dark">`);
        page = replaceOnce(
          page,
          `<div id="root"></div>`,
          `<div id="root">${markup.Once}</div>\n    <template id="${MEMO_TEMPLATE_ID}">${markup.Memo}</template>\n    <script>${DRAWN_SCREEN_SCRIPT}</script>\n    <script>${STORED_MODE_SCRIPT}</script>\n    <script>${scriptStarter(entrySrc)}</script>`,
        );
        return page;
      },
    },
  };
}
