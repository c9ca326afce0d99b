import { Button, Flex, Text } from "@chakra-ui/react";
import type { Download } from "../../session/state";
import { useSessionSend } from "../sessionContext";
import { speedLabel } from "./speedLabel";

/**
 * Under the button of the tile that started a download: its speed and time left, when the back end
 * measured them, and the action that cancels it. The figures are plain text, outside any live
 * region, so that a reader does not hear them on every progress event.
 */
export function DownloadDetails({ moduleName, download }: { moduleName: string; download: Download }) {
  const send = useSessionSend();
  return (
    <Flex mt="0.25rem" align="center" justify="space-between" gap="0.5rem">
      <Text id={`module-${moduleName}-speed`} fontSize="0.75rem">
        {speedLabel(download)}
      </Text>
      <Button
        id={`module-${moduleName}-cancel`}
        aria-label={`Cancel the download of ${download.deploymentName}`}
        size="sm"
        variant="outline"
        borderRadius={0}
        flexShrink={0}
        // Once pressed it waits for the download to end; a second press would ask again for nothing.
        isLoading={download.isCancelling}
        onClick={() => send({ __tag: "cancel_download_request", deploymentName: download.deploymentName })}
      >
        Cancel
      </Button>
    </Flex>
  );
}
