import type { Deployment } from "../api/deployment";

export type LaunchStatus = { __tag: "none" } | { __tag: "launching"; apps: string[] };

/** A running download: what it fetches, for which module's tile, and how far it has come. */
export interface Download {
  __tag: "downloading";
  deploymentName: string;
  /** The module whose tile started the download; that tile shows its speed and offers to cancel it. */
  moduleName: string;
  percent: number;
  /** Speed and time left, as the last progress event gave them (when it did). */
  bytesPerSecond?: number;
  secondsLeft?: number;
  /** The user asked to cancel; the download has not ended yet. */
  isCancelling: boolean;
}

export type DownloadStatus = { __tag: "none" } | Download;

/** The chosen deployment: its name and presence on disk, then the server's fields for it. */
export type SelectedDeployment = { name: string; isPresentOnDisk: boolean } & Partial<Omit<Deployment, "name">>;

/** A failure text, or an error value shown in its text form; "" when there is none. */
export type SessionError = string | Error;

export interface LoggedOutState {
  __tag: "logged_out";
  isAuthenticating: boolean;
  error: string;
}

export interface LoggedInState {
  __tag: "logged_in";
  error: SessionError;
  deployments: Deployment[];
  selectedDeployment: SelectedDeployment;
  username: string;
  password: string;
  isFetching: boolean;
  launchStatus: LaunchStatus;
  dowloadStatus: DownloadStatus;
  deploymentsStatus?: "ok" | "error";
  /** Why the last module launch failed; "" when it did not. */
  launchError: string;
}

export type SessionState = LoggedOutState | LoggedInState;

export const initialSessionState: LoggedOutState = Object.freeze({
  __tag: "logged_out",
  isAuthenticating: false,
  error: "",
}) as LoggedOutState;

export function loggedInState(username: string, password: string): LoggedInState {
  return {
    __tag: "logged_in",
    error: "",
    deployments: [],
    selectedDeployment: { name: "", isPresentOnDisk: false },
    username,
    password,
    isFetching: true,
    launchStatus: { __tag: "none" },
    dowloadStatus: { __tag: "none" },
    launchError: "",
  };
}

/** Text form of a failure as the screens show it ("Error: message" for an Error). */
export function errorText(error: unknown): string {
  if (typeof error === "string") return error;
  if (error instanceof Error) return String(error);
  try {
    return JSON.stringify(error) ?? String(error);
  } catch {
    return String(error);
  }
}
