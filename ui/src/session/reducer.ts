import type { SessionAction } from "./actions";
import { initialSessionState, loggedInState, type LaunchStatus, type LoggedInState, type SessionState } from "./state";

function launchingApps(status: LaunchStatus): string[] {
  return status.__tag === "launching" ? status.apps : [];
}

function withoutApp(status: LaunchStatus, name: string): LaunchStatus {
  const apps = launchingApps(status).filter((app) => app !== name);
  return apps.length === 0 ? { __tag: "none" } : { __tag: "launching", apps };
}

function reduceLoggedIn(state: LoggedInState, action: SessionAction): SessionState {
  switch (action.__tag) {
    case "logout":
      return { ...initialSessionState };
    case "deployments_request":
      return { ...state, isFetching: true, launchError: "" };
    case "deployments_failure":
      return { ...state, isFetching: false, error: action.error, deploymentsStatus: "error" };
    case "deployments_success":
      return { ...state, isFetching: false, deployments: action.deployments, error: "", deploymentsStatus: "ok" };
    case "select_deployment_success": {
      const deployment = state.deployments.find((d) => d.name === action.name);
      return {
        ...state,
        selectedDeployment: { name: action.name, isPresentOnDisk: action.isPresent, ...deployment },
      };
    }
    case "launch_app_request":
      return {
        ...state,
        launchStatus: { __tag: "launching", apps: [...launchingApps(state.launchStatus), action.app.name] },
        launchError: "",
      };
    case "launch_app_success":
      return { ...state, launchStatus: withoutApp(state.launchStatus, action.app.name) };
    case "launch_app_failure":
      return { ...state, launchStatus: withoutApp(state.launchStatus, action.app.name), launchError: action.error };
    case "download_request":
      return {
        ...state,
        dowloadStatus: {
          __tag: "downloading",
          deploymentName: action.deploymentName,
          moduleName: action.app.name,
          percent: 0,
          isCancelling: false,
        },
      };
    case "dowload_progress": {
      // A late event of a download that has ended changes nothing.
      if (state.dowloadStatus.__tag !== "downloading") return state;
      const { deploymentName, moduleName, isCancelling } = state.dowloadStatus;
      // Each event tells the whole progress: speed and time left go when an event lacks them.
      return {
        ...state,
        dowloadStatus: {
          __tag: "downloading",
          deploymentName,
          moduleName,
          isCancelling,
          percent: action.percent,
          bytesPerSecond: action.bytesPerSecond,
          secondsLeft: action.secondsLeft,
        },
      };
    }
    case "dowload_success":
    case "download_cancelled":
      return { ...state, dowloadStatus: { __tag: "none" }, error: "" };
    case "dowload_failure":
      return { ...state, dowloadStatus: { __tag: "none" }, error: action.error };
    case "cancel_download_request": {
      const download = state.dowloadStatus;
      if (download.__tag !== "downloading" || download.deploymentName !== action.deploymentName) return state;
      return { ...state, dowloadStatus: { ...download, isCancelling: true } };
    }
    case "cancel_download_failure": {
      const download = state.dowloadStatus;
      if (download.__tag !== "downloading") return state;
      return { ...state, dowloadStatus: { ...download, isCancelling: false } };
    }
    default:
      return state;
  }
}

/** Next session state; actions the current variant does not handle leave it unchanged. */
export function sessionReducer(state: SessionState, action: SessionAction): SessionState {
  if (state.__tag === "logged_in") return reduceLoggedIn(state, action);
  switch (action.__tag) {
    case "login_request":
      return { ...state, isAuthenticating: true };
    case "login_failure":
      return { ...state, isAuthenticating: false, error: action.error };
    case "login_success":
      return loggedInState(action.username, action.password);
    default:
      return state;
  }
}
