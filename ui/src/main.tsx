import "./scriptStart";
import { StrictMode } from "react";
import { createRoot, hydrateRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import { Page } from "./Page";
import { endDrawnScreen } from "./prerender/drawnScreen";
import "./theme/fonts.css";
import "./theme/global.css";

const root = document.getElementById("root")!;
const page = (
  <StrictMode>
    <BrowserRouter>
      <Page />
    </BrowserRouter>
  </StrictMode>
);

// The built page arrives with the sign-in screen already drawn in it (see prerender/), so that the
// window shows it before this script has run; the script then takes that markup over as it is.
// Served without it (the development server), the page is drawn here.
if (root.hasChildNodes()) {
  endDrawnScreen();
  hydrateRoot(root, page, {
    onRecoverableError: (error) => console.error(`The sign-in screen was drawn anew: ${String(error)}`),
  });
} else {
  createRoot(root).render(page);
}
