import type { LoggedInState } from "../../session/state";
import { progressStage } from "./progressLabel";

/**
 * What the screen's polite live region says about the work in progress; "" when nothing runs.
 * A download is told by its stage only, so that a reader hears six updates rather than one per
 * percent; the exact figure is on the progress bar.
 */
export function activityAnnouncement(state: LoggedInState): string {
  const sentences: string[] = [];
  if (state.isFetching) sentences.push("Loading the deployments");
  if (state.dowloadStatus.__tag === "downloading") {
    sentences.push(`Downloading ${state.selectedDeployment.name}: ${progressStage(state.dowloadStatus.percent)}`);
  }
  if (state.launchStatus.__tag === "launching") sentences.push(`Starting ${state.launchStatus.apps.join(", ")}`);
  return sentences.join(". ");
}
