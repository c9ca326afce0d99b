import { Box, Button, Flex, Heading, Text } from "@chakra-ui/react";
import { MdDownload } from "react-icons/md";
import type { ModuleEntry } from "../../session/moduleCatalogue";
import type { Download, LoggedInState } from "../../session/state";
import { AppImage } from "../AppImage";
import { useSessionSend } from "../sessionContext";
import { DownloadDetails } from "./DownloadDetails";
import { progressLabel } from "./progressLabel";

/** The address of a module in the selected deployment, when the server gave one. */
function moduleUrl(state: LoggedInState, entry: ModuleEntry): string | undefined {
  const url = state.selectedDeployment.applicationsUrl?.[entry.key]?.url;
  return typeof url === "string" ? url : undefined;
}

function busyText(state: LoggedInState, isLaunching: boolean): string | undefined {
  if (isLaunching) return "Takeoff";
  if (state.isFetching) return undefined;
  if (state.dowloadStatus.__tag === "downloading") return progressLabel(state.dowloadStatus.percent);
  return undefined;
}

/** The running download this tile started, unless the tile is busy launching its module. */
function ownDownload(state: LoggedInState, entry: ModuleEntry, isLaunching: boolean): Download | undefined {
  const download = state.dowloadStatus;
  return download.__tag === "downloading" && download.moduleName === entry.name && !isLaunching ? download : undefined;
}

function buttonText(entry: ModuleEntry): string {
  return entry.type === "web" ? "Open" : "Launch";
}

/**
 * The button's name for assistive technology. At rest: what pressing it does, and to which module.
 * Busy with a text on show (a launch, a download's stage): that text first, then what runs, for
 * which module and deployment. Either way it holds the visible text, so that a user who speaks
 * what they see reaches the button.
 */
function buttonName(entry: ModuleEntry, state: LoggedInState, isLaunching: boolean): string {
  const text = buttonText(entry);
  const shown = busyText(state, isLaunching);
  const download = state.dowloadStatus;
  if (shown !== undefined && isLaunching) {
    return `${shown}: ${entry.type === "web" ? "opening" : "launching"} ${entry.name} of ${state.selectedDeployment.name}`;
  }
  if (shown !== undefined && download.__tag === "downloading") {
    return download.moduleName === entry.name
      ? `${shown}: downloading ${download.deploymentName} to ${text.toLowerCase()} ${entry.name}`
      : `${shown}: ${entry.name} waits for the download of ${download.deploymentName}`;
  }
  return state.selectedDeployment.isPresentOnDisk ? `${text} ${entry.name}` : `Download and ${text.toLowerCase()} ${entry.name}`;
}

export function ModuleTile({ entry, state }: { entry: ModuleEntry; state: LoggedInState }) {
  const send = useSessionSend();
  const { selectedDeployment } = state;
  const isGranted = (selectedDeployment.authorizedApplications ?? []).includes(entry.key);
  const isLaunching = state.launchStatus.__tag === "launching" && state.launchStatus.apps.includes(entry.name);
  const isBusy = state.isFetching || isLaunching || state.dowloadStatus.__tag === "downloading";
  const isDimmed = state.deploymentsStatus === "error";
  const download = isGranted ? ownDownload(state, entry, isLaunching) : undefined;

  const onPress = () => {
    // A dimmed button ignores the keyboard as it ignores the mouse.
    if (isDimmed) return;
    const common = {
      deploymentName: selectedDeployment.name,
      deploymentApplicationUrl: moduleUrl(state, entry),
      app: entry,
      username: state.username,
      password: state.password,
    };
    // A module of a deployment that is not on disk downloads it first; the controller then
    // launches (or, for the web module, opens) it.
    send(selectedDeployment.isPresentOnDisk ? { __tag: "launch_app_request", ...common } : { __tag: "download_request", ...common });
  };

  return (
    <Flex
      id={`module-${entry.name}`}
      data-testid={`module-${entry.name}`}
      direction="column"
      justify="space-between"
      bg="#3C4860"
      py="1rem"
      px="2rem"
      // Some screen readers hide what a busy element holds: the tile that offers to cancel its
      // download is not marked busy, so that its Cancel action stays within reach.
      aria-busy={isGranted && isBusy && !download}
    >
      <Flex align="center">
        <AppImage src={entry.icon} alt="" maxH="30px" mr="20px" />
        <Box>
          <Heading as="h2" size="md" letterSpacing="1.5px" textTransform="uppercase">
            {entry.name}
          </Heading>
          <Text fontStyle="italic" fontSize="0.75rem">
            {entry.description}
          </Text>
        </Box>
      </Flex>
      {isGranted ? (
        <Box>
          <Button
            id={`module-${entry.name}-button`}
            aria-label={buttonName(entry, state, isLaunching)}
            // A dimmed button is out of use for the keyboard and assistive technology too. The kit
            // draws aria-disabled as disabled (opacity 0.4); when not busy it keeps half opacity.
            aria-disabled={isDimmed || undefined}
            tabIndex={isDimmed ? -1 : undefined}
            _disabled={isDimmed && !isBusy ? { opacity: 0.5 } : undefined}
            mt="0.5rem"
            w="100%"
            borderRadius={0}
            leftIcon={selectedDeployment.isPresentOnDisk ? undefined : <MdDownload data-testid="download-icon" />}
            isLoading={isBusy}
            loadingText={busyText(state, isLaunching)}
            spinnerPlacement="start"
            opacity={isDimmed ? 0.5 : undefined}
            pointerEvents={isDimmed ? "none" : undefined}
            onClick={onPress}
          >
            {buttonText(entry)}
          </Button>
          {download && <DownloadDetails moduleName={entry.name} download={download} />}
        </Box>
      ) : (
        <Flex direction="column" align="center" justify="center" color="#8595A3" textAlign="center" mt="0.5rem">
          <Heading as="h2">Unavailable</Heading>
          <Text>Module not available or no rights granted</Text>
        </Flex>
      )}
    </Flex>
  );
}
