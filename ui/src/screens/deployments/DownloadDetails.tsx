import { Text } from "@chakra-ui/react";
import type { Download } from "../../session/state";
import { speedLabel } from "./speedLabel";

/**
 * Under the button of the tile that started a download: its speed and time left, when the back end
 * measured them. The figures are plain text, outside any live region, so that a reader does not
 * hear them on every progress event.
 */
export function DownloadDetails({ moduleName, download }: { moduleName: string; download: Download }) {
  return (
    <Text id={`module-${moduleName}-speed`} mt="0.25rem" fontSize="0.75rem">
      {speedLabel(download)}
    </Text>
  );
}
