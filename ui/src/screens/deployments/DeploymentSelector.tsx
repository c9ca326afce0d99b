import { Select, createFilter } from "chakra-react-select";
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
      selectedOptionStyle="color"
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
