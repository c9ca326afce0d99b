import { ChakraProvider } from "@chakra-ui/react";
import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { vi } from "vitest";
import type { SessionAction } from "../session/actions";
import { SessionContext } from "../screens/sessionContext";
import { appTheme } from "../theme/appTheme";

/** Renders a screen part in the page's theme, with a send function that records the actions. */
export function renderWithSession(element: ReactElement) {
  const send = vi.fn<(action: SessionAction) => void>();
  const view = render(
    <ChakraProvider theme={appTheme}>
      <SessionContext.Provider value={send}>{element}</SessionContext.Provider>
    </ChakraProvider>,
  );
  const rerender = (next: ReactElement) =>
    view.rerender(
      <ChakraProvider theme={appTheme}>
        <SessionContext.Provider value={send}>{next}</SessionContext.Provider>
      </ChakraProvider>,
    );
  return { ...view, send, rerender };
}
