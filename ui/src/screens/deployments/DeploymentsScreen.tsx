import { Alert, AlertDescription, AlertIcon, AlertTitle, Box, Flex, SimpleGrid } from "@chakra-ui/react";
import { useCallback, useEffect, useRef, useState } from "react";
import { pingServer } from "../../api/server";
import { moduleCatalogue } from "../../session/moduleCatalogue";
import { errorText, type LoggedInState } from "../../session/state";
import { ActivityStatus } from "./ActivityStatus";
import { DeploymentSelector } from "./DeploymentSelector";
import { FooterBar, type ServerStatusValue } from "./FooterBar";
import { ModuleTile } from "./ModuleTile";
import { SessionBar } from "./SessionBar";

/** Pings the server once when the screen opens and again on request, unless a ping is running. */
function useServerStatus(): [ServerStatusValue, () => void] {
  const [status, setStatus] = useState<ServerStatusValue>("checking");
  const running = useRef(false);
  const mounted = useRef(true);

  const ping = useCallback(() => {
    if (running.current) return;
    running.current = true;
    setStatus("checking");
    pingServer().then(
      () => mounted.current && setStatus("on"),
      () => mounted.current && setStatus("off"),
    ).finally(() => {
      running.current = false;
    });
  }, []);

  useEffect(() => {
    mounted.current = true;
    ping();
    return () => {
      mounted.current = false;
    };
  }, [ping]);

  return [status, ping];
}

function ErrorNotice({ id, title, text }: { id: string; title: string; text: string }) {
  return (
    <Alert id={id} status="error" mt="8px">
      <AlertIcon />
      {/* Title and description side by side in the alert's row, the title on one line with 8 px
          after it; a long description wraps beside it. */}
      <AlertTitle flexShrink={0}>{title}</AlertTitle>
      <AlertDescription>{text}</AlertDescription>
    </Alert>
  );
}

export function DeploymentsScreen({ state }: { state: LoggedInState }) {
  const [serverStatus, ping] = useServerStatus();
  const showsDeploymentsFailure = state.deploymentsStatus === "error" && state.error !== "";

  return (
    <>
      <Box id="deployments-screen" p="1rem" mb="50px">
        <Flex mb="8px" gap="0.5rem" align="center">
          <Box flex="1" minW={0}>
            <DeploymentSelector state={state} />
          </Box>
          <SessionBar state={state} onRefresh={ping} />
        </Flex>
        {showsDeploymentsFailure && (
          <ErrorNotice id="deployments-failure" title="Cannot get deployments" text={errorText(state.error)} />
        )}
        {state.launchError !== "" && (
          <ErrorNotice id="launch-failure" title="Cannot launch the module" text={state.launchError} />
        )}
        <SimpleGrid minChildWidth="300px" spacing="1rem" mt="8px">
          {moduleCatalogue.map((entry) => (
            <ModuleTile key={entry.key} entry={entry} state={state} />
          ))}
        </SimpleGrid>
        <ActivityStatus state={state} />
      </Box>
      <FooterBar serverStatus={serverStatus} />
    </>
  );
}
