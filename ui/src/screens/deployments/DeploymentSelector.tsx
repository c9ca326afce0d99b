import { Select, chakraComponents, createFilter, type NoticeProps } from "chakra-react-select";
import type { LoggedInState } from "../../session/state";
import { useSessionSend } from "../sessionContext";
import { deploymentGroups, type DeploymentGroup, type DeploymentOption } from "./deploymentOptions";

/** "No options" is drawn in the theme's placeholder colour, not the kit's subtle text colour. */
const NO_OPTIONS_COLOUR = "rgba(255,255,255,0.24)";

// Typed text, trimmed, must occur in the name, ignoring case and accents.
const filterOption = createFilter<DeploymentOption>({
  ignoreCase: true,
  ignoreAccents: true,
  trim: true,
  matchFrom: "any",
  stringify: (option) => option.label,
});

/**
 * "No options", shown to the eye only: a list box may hold only options, and the selector already
 * tells assistive technology how many options match what was typed.
 */
function NoOptionsMessage(props: NoticeProps<DeploymentOption, false, DeploymentGroup>) {
  return <chakraComponents.NoOptionsMessage {...props} innerProps={{ ...props.innerProps, "aria-hidden": true }} />;
}

export function DeploymentSelector({ state }: { state: LoggedInState }) {
  const send = useSessionSend();
  const groups = deploymentGroups(state.deployments);
  const selected =
    groups.flatMap((group) => group.options).find((option) => option.value === state.selectedDeployment.name) ?? null;
  const isDisabled =
    state.deploymentsStatus === "error" ||
    state.isFetching ||
    state.launchStatus.__tag === "launching" ||
    state.dowloadStatus.__tag === "downloading";

  return (
    <Select<DeploymentOption, false, DeploymentGroup>
      id="deployment-selector"
      instanceId="deployment-selector"
      inputId="deployment-selector-input"
      aria-label="Deployment"
      options={groups}
      value={selected}
      placeholder="Deployments…"
      isDisabled={isDisabled}
      filterOption={filterOption}
      maxMenuHeight={300}
      // The web view announces touch support, on which the selector would drop the focus after a
      // choice; a keyboard user goes on from the selector with Tab.
      blurInputOnSelect={false}
      selectedOptionStyle="color"
      components={{ NoOptionsMessage }}
      chakraStyles={{
        control: (provided) => ({ ...provided, borderRadius: 0 }),
        noOptionsMessage: (provided) => ({ ...provided, color: NO_OPTIONS_COLOUR, textAlign: "center" }),
      }}
      onChange={(option) => {
        if (option) send({ __tag: "select_deployment_request", name: option.value });
      }}
    />
  );
}
