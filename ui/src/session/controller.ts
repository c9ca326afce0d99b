import {
  DOWNLOAD_CANCELLED,
  authenticateUser,
  cancelDownload,
  checkDeploymentOnDisk,
  downloadDeployment,
  listenToProgress,
} from "../api/commands";
import { fetchDeployments } from "../api/server";
import type { SessionAction } from "./actions";
import { requestDeploymentCleaning } from "./cleaningThrottle";
import { launchModule } from "./launchModule";
import { defaultDeploymentName } from "./selection";
import { errorText } from "./state";

export type Route = "/" | "/deployments";
export type Navigate = (path: Route) => void;
export type Dispatch = (action: SessionAction) => void;
export type Send = (action: SessionAction) => void;

/**
 * How long the list waits for a clean-up request before it is shown anyway: the clean-up only
 * tidies the disk, and a request that fails or never answers must not leave the session fetching.
 */
export const CLEANING_WAIT_MS = 30_000;

/** The text of a sign-in failure: its Auth, Network or Any member, else the whole value. */
export function signInFailureText(error: unknown): string {
  if (typeof error === "object" && error !== null) {
    const record = error as Record<string, unknown>;
    for (const key of ["Auth", "Network", "Any"]) {
      if (key in record) return errorText(record[key]);
    }
  }
  return errorText(error);
}

function deploymentsFailure(error: unknown): string | Error {
  return typeof error === "string" || error instanceof Error ? error : errorText(error);
}

/** A speed or time-left figure of a progress event; undefined when the event has no usable one. */
function progressFigure(value: unknown): number | undefined {
  return typeof value === "number" && Number.isFinite(value) && value >= 0 ? value : undefined;
}

/** Waits for a clean-up request to end, at most CLEANING_WAIT_MS; never fails. */
async function awaitCleaning(cleaning: Promise<unknown> | undefined): Promise<void> {
  if (!cleaning) return;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const timeout = new Promise<"timeout">((resolve) => {
    timer = setTimeout(() => resolve("timeout"), CLEANING_WAIT_MS);
  });
  try {
    const outcome = await Promise.race([cleaning, timeout]);
    if (outcome === "timeout") {
      console.warn("The deployment cleaning request did not answer in time; showing the deployments anyway");
    }
  } catch (error) {
    console.error(`The deployment cleaning request failed: ${errorText(error)}`);
  } finally {
    clearTimeout(timer);
  }
}

/**
 * Builds the function the screens send their actions to. It hands each action to the reducer
 * (through `dispatch`) and runs the effects that belong to it; every outcome comes back as a
 * further action. It keeps no state, so it may be built anew on every render.
 */
export function SessionController(navigate: Navigate, dispatch: Dispatch): Send {
  const send: Send = (action) => {
    switch (action.__tag) {
      case "login_request": {
        dispatch(action);
        const { username, password } = action;
        authenticateUser(username, password, action.mode || "Once").then(
          () => {
            dispatch({ __tag: "login_success", username, password });
            send({ __tag: "deployments_request", username, password });
            navigate("/deployments");
          },
          (error: unknown) => {
            const text = signInFailureText(error);
            console.error(text);
            dispatch({ __tag: "login_failure", error: text });
          },
        );
        return;
      }

      case "deployments_request": {
        dispatch(action);
        fetchDeployments(action.username, action.password).then(
          async ({ deployments, deploymentsTtlInMinutes }) => {
            let cleaning: Promise<unknown> | undefined;
            try {
              cleaning = requestDeploymentCleaning(deploymentsTtlInMinutes);
            } catch (error) {
              console.error(`The deployment cleaning request failed: ${errorText(error)}`);
            }
            await awaitCleaning(cleaning);
            dispatch({ __tag: "deployments_success", deployments });
            const name = defaultDeploymentName(deployments);
            if (name !== undefined) send({ __tag: "select_deployment_request", name });
          },
          (error: unknown) => dispatch({ __tag: "deployments_failure", error: deploymentsFailure(error) }),
        );
        return;
      }

      case "select_deployment_request": {
        const { name } = action;
        // A failed check does nothing at all: the selection keeps its previous value.
        checkDeploymentOnDisk(name).then(
          (isPresent) => dispatch({ __tag: "select_deployment_success", name, isPresent: isPresent === true }),
          () => {},
        );
        return;
      }

      case "launch_app_request": {
        dispatch(action);
        const { app } = action;
        launchModule(action.deploymentName, action.deploymentApplicationUrl, app, action.username, action.password).then(
          () => dispatch({ __tag: "launch_app_success", app }),
          (error: unknown) => {
            const text = errorText(error);
            console.error(`error launching ${app.name}: ${text}`);
            dispatch({ __tag: "launch_app_failure", app, error: text });
          },
        );
        return;
      }

      case "download_request": {
        dispatch(action);
        const { deploymentName, deploymentApplicationUrl, app, username, password } = action;
        // Subscribe without waiting for the confirmation: the download starts at once.
        const subscription = listenToProgress((progress) =>
          dispatch({
            __tag: "dowload_progress",
            percent: progress.percent,
            bytesPerSecond: progressFigure(progress.bytesPerSecond),
            secondsLeft: progressFigure(progress.secondsLeft),
          }),
        );
        downloadDeployment(deploymentName)
          .then(
            () => {
              dispatch({ __tag: "dowload_success" });
              send({ __tag: "select_deployment_request", name: deploymentName });
              send({ __tag: "launch_app_request", deploymentName, deploymentApplicationUrl, app, username, password });
            },
            (error: unknown) => {
              // A cancelled download is no failure: the tile goes back to idle with nothing to report.
              if (error === DOWNLOAD_CANCELLED) {
                dispatch({ __tag: "download_cancelled" });
                return;
              }
              console.error("error dowloading", error);
              dispatch({ __tag: "dowload_failure", error: `Error dowloading deployment : ${errorText(error)}` });
            },
          )
          .finally(() => {
            subscription.then(
              (unlisten) => unlisten(),
              () => {},
            );
          });
        return;
      }

      case "cancel_download_request": {
        dispatch(action);
        const { deploymentName } = action;
        // A cancel the back end takes ends the download through its own answer; one it does not
        // take offers the Cancel action again.
        cancelDownload(deploymentName).then(
          (isEnding) => {
            if (isEnding !== true) dispatch({ __tag: "cancel_download_failure" });
          },
          (error: unknown) => {
            console.error(`error cancelling the download of ${deploymentName}: ${errorText(error)}`);
            dispatch({ __tag: "cancel_download_failure" });
          },
        );
        return;
      }

      case "logout":
        dispatch(action);
        navigate("/");
        return;

      default:
        dispatch(action);
    }
  };
  return send;
}
