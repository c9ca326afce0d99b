import { describe, expect, it } from "vitest";
import { loggedInState, type LoggedInState } from "../../session/state";
import { downloading } from "../../testing/download";
import { activityAnnouncement } from "./activityAnnouncement";

const state = (fields: Partial<LoggedInState>): LoggedInState => ({
  ...loggedInState("ada", "pw"),
  isFetching: false,
  selectedDeployment: { name: "EU-PROD", isPresentOnDisk: false },
  ...fields,
});

describe("activityAnnouncement", () => {
  it.each<[string, Partial<LoggedInState>, string]>([
    ["nothing running", {}, ""],
    ["fetching", { isFetching: true }, "Loading the deployments"],
    ["downloading, by stage only", { dowloadStatus: downloading(59, { deploymentName: "EU-PROD" }) }, "Downloading EU-PROD: APU ON"],
    [
      "downloading, without the speed or time left that change on every event",
      { dowloadStatus: downloading(59, { deploymentName: "EU-PROD", bytesPerSecond: 12_400_000, secondsLeft: 9 }) },
      "Downloading EU-PROD: APU ON",
    ],
    ["two launches", { launchStatus: { __tag: "launching", apps: ["VESTRA", "MORLAN"] } }, "Starting VESTRA, MORLAN"],
    [
      "fetching while launching",
      { isFetching: true, launchStatus: { __tag: "launching", apps: ["ZEPH"] } },
      "Loading the deployments. Starting ZEPH",
    ],
  ])("%s", (_name, fields, text) => {
    expect(activityAnnouncement(state(fields))).toBe(text);
  });
});
