import { Badge, Box, Flex, Spinner, Text } from "@chakra-ui/react";
import { shellConfig } from "../../bridge";

export type ServerStatusValue = "checking" | "on" | "off";

function ServerStatus({ status }: { status: ServerStatusValue }) {
  return (
    // A polite live region: a reader hears the outcome of every ping. The badges say in words
    // what their colour says.
    <Flex id="server-status" data-status={status} role="status" align="center" fontSize="0.9rem">
      <Text as="span">Server: </Text>
      <Box ml="10px" display="flex" alignItems="center">
        {status === "checking" && <Spinner size="sm" w="16px" h="16px" label="Checking the server" />}
        {status === "on" && (
          <Badge bg="#a4d18c" color="black" role="img" aria-label="On: the server answers">
            On
          </Badge>
        )}
        {status === "off" && (
          <Badge bg="#e08989" color="black" role="img" aria-label="Off: the server does not answer">
            Off
          </Badge>
        )}
      </Box>
    </Flex>
  );
}

function VersionLabel() {
  return (
    <Text id="version-label" fontSize="0.7rem">
      v {shellConfig().version}
    </Text>
  );
}

/** Fixed at the bottom of the window: the server status at the left, the version at the right. */
export function FooterBar({ serverStatus }: { serverStatus: ServerStatusValue }) {
  return (
    <Flex
      as="footer"
      position="fixed"
      bottom={0}
      left={0}
      right={0}
      bg="#22293d"
      p="15px"
      align="center"
      justify="space-between"
    >
      <ServerStatus status={serverStatus} />
      <VersionLabel />
    </Flex>
  );
}
