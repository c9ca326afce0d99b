const STAGES: ReadonlyArray<readonly [number, string]> = [
  [20, "Safety inspection"],
  [40, "Mission briefing"],
  [60, "APU ON"],
  [80, "Engine start"],
  [100, "Taxi"],
];

/** The staged label a tile shows while a download runs, e.g. "Mission briefing (25%)". */
export function progressLabel(percent: number): string {
  const stage = STAGES.find(([below]) => percent < below)?.[1] ?? "Takeoff";
  return `${stage} (${percent}%)`;
}
