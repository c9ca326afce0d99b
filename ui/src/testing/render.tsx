import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { vi } from "vitest";
import type { SessionAction } from "../session/actions";
import { SessionContext } from "../screens/sessionContext";
import { ThemeRoot } from "../theme/ThemeRoot";

/** Renders a screen part in the page's theme, with a send function that records the actions. */
export function renderWithSession(element: ReactElement) {
  const send = vi.fn<(action: SessionAction) => void>();
  const view = render(
    <ThemeRoot>
      <SessionContext.Provider value={send}>{element}</SessionContext.Provider>
    </ThemeRoot>,
  );
  const rerender = (next: ReactElement) =>
    view.rerender(
      <ThemeRoot>
        <SessionContext.Provider value={send}>{next}</SessionContext.Provider>
      </ThemeRoot>,
    );
  return { ...view, send, rerender };
}
