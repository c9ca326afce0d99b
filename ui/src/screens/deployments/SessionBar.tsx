import { Button, ButtonGroup, IconButton, Tooltip } from "@chakra-ui/react";
import { FiLogOut, FiRefreshCw } from "react-icons/fi";
import type { LoggedInState } from "../../session/state";
import { useSessionSend } from "../sessionContext";

/** The refresh button and the user button that signs out, joined into one group. */
export function SessionBar({ state, onRefresh }: { state: LoggedInState; onRefresh: () => void }) {
  const send = useSessionSend();
  const isLaunching = state.launchStatus.__tag === "launching";
  const isDownloading = state.dowloadStatus.__tag === "downloading";

  return (
    <ButtonGroup isAttached variant="outline">
      <Tooltip label="Refresh deployment and server status" hasArrow={false}>
        <IconButton
          id="refresh-button"
          aria-label="Refresh"
          icon={<FiRefreshCw />}
          borderRadius={0}
          isLoading={state.isFetching}
          isDisabled={isLaunching || isDownloading}
          onClick={() => {
            onRefresh();
            send({ __tag: "deployments_request", username: state.username, password: state.password });
          }}
        />
      </Tooltip>
      <Button
        id="logout-button"
        aria-label={`Log out ${state.username}`}
        rightIcon={<FiLogOut />}
        borderRadius={0}
        isDisabled={state.isFetching || isLaunching || isDownloading}
        onClick={() => send({ __tag: "logout" })}
      >
        {state.username}
      </Button>
    </ButtonGroup>
  );
}
