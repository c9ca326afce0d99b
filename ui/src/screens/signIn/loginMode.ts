import type { AuthMode } from "../../api/commands";

export const LOGIN_MODE_KEY = "loginMode";

/**
 * The stored sign-in mode. A missing key is written as "Once" at once; a value that is not JSON,
 * or anything but "Memo", reads as "Once".
 */
export function readLoginMode(): AuthMode {
  const stored = localStorage.getItem(LOGIN_MODE_KEY);
  if (stored === null) {
    writeLoginMode("Once");
    return "Once";
  }
  try {
    return JSON.parse(stored) === "Memo" ? "Memo" : "Once";
  } catch {
    return "Once";
  }
}

export function writeLoginMode(mode: AuthMode): void {
  localStorage.setItem(LOGIN_MODE_KEY, JSON.stringify(mode));
}
