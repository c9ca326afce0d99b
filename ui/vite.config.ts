/// <reference types="vitest/config" />
import { defineConfig, searchForWorkspaceRoot } from "vite";
import react from "@vitejs/plugin-react";
import { prerenderSignIn } from "./vite-prerender";

// Only the greek-ext font face is written into the stylesheet; every other asset (fonts, the
// favicon) stays a file of its own so that the launcher serves it under /assets/.
const inlineOnlyGreekExt = (filePath: string) => /open-sans-greek-ext-400-normal\.woff2$/.test(filePath);

export default defineConfig({
  plugins: [react(), prerenderSignIn()],
  base: "/",
  resolve: {
    alias: {
      "@fonts": decodeURIComponent(new URL("./node_modules/@fontsource/open-sans/files", import.meta.url).pathname),
      // Version 4 of the same font package, the last that ships the face with all subsets in one WOFF.
      "@fontsAllSubsets": decodeURIComponent(
        new URL("./node_modules/open-sans-all-subsets/files", import.meta.url).pathname,
      ),
    },
  },
  server: {
    fs: {
      // The page's tests read the back end's declaration of a text both sides must agree on
      // (src/deployments/download_deployment.hpp).
      allow: [
        searchForWorkspaceRoot(decodeURIComponent(new URL(".", import.meta.url).pathname)),
        decodeURIComponent(new URL("../src/deployments", import.meta.url).pathname),
      ],
    },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    assetsInlineLimit: inlineOnlyGreekExt,
    chunkSizeWarningLimit: 1024,
  },
  test: {
    environment: "jsdom",
    setupFiles: ["./src/testSetup.ts"],
    restoreMocks: true,
    css: false,
    // The screens render the whole component kit in jsdom; a busy machine needs more than 5 s.
    testTimeout: 30_000,
  },
});
