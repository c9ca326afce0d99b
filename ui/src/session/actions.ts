import type { AuthMode } from "../api/commands";
import type { Deployment } from "../api/deployment";
import type { ModuleEntry } from "./moduleCatalogue";

interface Credentials {
  username: string;
  password: string;
}

export type SessionAction =
  | ({ __tag: "login_request"; mode: AuthMode } & Credentials)
  | ({ __tag: "login_success" } & Credentials)
  | { __tag: "login_failure"; error: string }
  | { __tag: "logout" }
  | ({ __tag: "deployments_request" } & Credentials)
  | { __tag: "deployments_success"; deployments: Deployment[] }
  | { __tag: "deployments_failure"; error: string | Error }
  | { __tag: "select_deployment_request"; name: string }
  | { __tag: "select_deployment_success"; name: string; isPresent: boolean }
  | ({
      __tag: "launch_app_request";
      deploymentName: string;
      deploymentApplicationUrl?: string;
      app: ModuleEntry;
    } & Credentials)
  | { __tag: "launch_app_success"; app: ModuleEntry }
  | { __tag: "launch_app_failure"; app: ModuleEntry; error: string }
  | ({
      __tag: "download_request";
      deploymentName: string;
      /** Address the web module opens once its download has finished. */
      deploymentApplicationUrl?: string;
      app: ModuleEntry;
    } & Credentials)
  | { __tag: "dowload_progress"; percent: number; bytesPerSecond?: number; secondsLeft?: number }
  | { __tag: "dowload_success" }
  | { __tag: "dowload_failure"; error: string }
  /** The download ended because it was cancelled: no failure to show. */
  | { __tag: "download_cancelled" }
  | { __tag: "cancel_download_request"; deploymentName: string }
  /** The back end did not take the cancel (no such download, or the command failed). */
  | { __tag: "cancel_download_failure" };
