const STAGES: ReadonlyArray<readonly [number, string]> = [
  [20, "Safety inspection"],
  [40, "Mission briefing"],
  [60, "APU ON"],
  [80, "Engine start"],
  [100, "Taxi"],
];

/** The stage name of a download percentage, e.g. "Mission briefing" for 25. */
export function progressStage(percent: number): string {
  return STAGES.find(([below]) => percent < below)?.[1] ?? "Takeoff";
}

/** The staged label a tile shows while a download runs, e.g. "Mission briefing (25%)". */
export function progressLabel(percent: number): string {
  return `${progressStage(percent)} (${percent}%)`;
}
