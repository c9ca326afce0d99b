import { DRAWN_SCREEN_GLOBAL } from "./drawnScreenScript";

interface DrawnScreen {
  end(): { loginPressed: boolean };
}

let loginPressedBeforeStart = false;

/**
 * Called once, right before the page's script takes the drawn sign-in screen over: ends the drawn
 * screen's own handling of the user's input (see DRAWN_SCREEN_SCRIPT) and keeps whether Login was
 * pressed on it. Nothing happens on a page that was not drawn by the build.
 */
export function endDrawnScreen(): void {
  const holder = window as unknown as Record<string, DrawnScreen | undefined>;
  const drawn = holder[DRAWN_SCREEN_GLOBAL];
  if (!drawn) return;
  delete holder[DRAWN_SCREEN_GLOBAL];
  loginPressedBeforeStart = drawn.end().loginPressed;
}

/** Whether Login was pressed on the drawn screen before the script took it over; true once at most. */
export function takeLoginPressedBeforeStart(): boolean {
  const pressed = loginPressedBeforeStart;
  loginPressedBeforeStart = false;
  return pressed;
}
