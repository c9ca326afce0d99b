import { describe, expect, it } from "vitest";
import type { Deployment } from "../../api/deployment";
import { deploymentGroups, isProductionDeployment } from "./deploymentOptions";
import { progressLabel } from "./progressLabel";

describe("isProductionDeployment", () => {
  it.each<[string[] | null | undefined, boolean]>([
    [["DEPLOYMENT_STAGE=prod-eu"], true],
    [["DEPLOYMENT_STAGE=OffProd"], true],
    [["DEPLOYMENT_STAGE=PROD=x"], true],
    [["OTHER=1", "DEPLOYMENT_STAGE=Production"], true],
    [["DEPLOYMENT_STAGE=PREPROD"], false],
    [["deployment_stage=PROD"], false],
    [["DEPLOYMENT_STAGE="], false],
    [["DEPLOYMENT_STAGE"], false],
    [["DEPLOYMENT_STAGEPROD"], false],
    [[""], false],
    [[], false],
    [null, false],
    [undefined, false],
  ])("%j gives %s", (entries, expected) => {
    expect(isProductionDeployment(entries)).toBe(expected);
  });
});

describe("deploymentGroups", () => {
  const d = (name: string, stage?: string): Deployment => ({
    name,
    isReference: false,
    environmentsVariables: stage ? [`DEPLOYMENT_STAGE=${stage}`] : [],
  });

  it("sorts by name inside Production then Non-production", () => {
    const groups = deploymentGroups([d("zulu", "prod"), d("Bravo"), d("alpha", "prod"), d("charlie")]);
    expect(groups.map((g) => [g.label, g.options.map((o) => o.value)])).toEqual([
      ["Production", ["alpha", "zulu"]],
      ["Non-production", ["Bravo", "charlie"]],
    ]);
  });

  it("leaves out a group without options", () => {
    expect(deploymentGroups([d("b"), d("a")]).map((g) => g.label)).toEqual(["Non-production"]);
    expect(deploymentGroups([])).toEqual([]);
  });
});

describe("progressLabel", () => {
  it.each([
    [0, "Safety inspection (0%)"],
    [19, "Safety inspection (19%)"],
    [20, "Mission briefing (20%)"],
    [39, "Mission briefing (39%)"],
    [40, "APU ON (40%)"],
    [59, "APU ON (59%)"],
    [60, "Engine start (60%)"],
    [80, "Taxi (80%)"],
    [99, "Taxi (99%)"],
    [100, "Takeoff (100%)"],
  ])("%i%% reads %s", (percent, label) => {
    expect(progressLabel(percent)).toBe(label);
  });
});
