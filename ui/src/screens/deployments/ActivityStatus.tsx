import { Box, VisuallyHidden } from "@chakra-ui/react";
import type { LoggedInState } from "../../session/state";
import { activityAnnouncement } from "./activityAnnouncement";
import { progressLabel } from "./progressLabel";

/**
 * For assistive technology only: a polite live region telling what runs (fetching, downloading,
 * launching) and, while a download runs, a progress bar with its percentage and stage label. The
 * tiles show the same on screen.
 */
export function ActivityStatus({ state }: { state: LoggedInState }) {
  const download = state.dowloadStatus;
  return (
    <VisuallyHidden>
      <Box id="activity-status" role="status" aria-live="polite">
        {activityAnnouncement(state)}
      </Box>
      {download.__tag === "downloading" && (
        <Box
          id="download-progress"
          role="progressbar"
          aria-label={`Download of ${state.selectedDeployment.name}`}
          aria-valuemin={0}
          aria-valuemax={100}
          aria-valuenow={download.percent}
          aria-valuetext={progressLabel(download.percent)}
        />
      )}
    </VisuallyHidden>
  );
}
