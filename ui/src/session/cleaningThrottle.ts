import { clearLocalDeployments } from "../api/commands";

const MIN_SECONDS_BETWEEN_CLEANINGS = 10;

/** When the last clean-up request was sent; the page's load counts as one. Not reset by log-out. */
let lastCleaningTime = Date.now();

/** Starts the clock again as if the page had just loaded (a fresh page, in tests). */
export function resetLastCleaningTime(time: number = Date.now()): void {
  lastCleaningTime = time;
}

/**
 * Sends `clear_local_deployments` when more than 10 whole seconds have passed since the last
 * request (or since the page loaded); returns its completion, or undefined when nothing was sent.
 */
export function requestDeploymentCleaning(deploymentsTtlInMinutes: number): Promise<null> | undefined {
  const now = Date.now();
  const elapsed = Math.floor((now - lastCleaningTime) / 1000);
  if (elapsed <= MIN_SECONDS_BETWEEN_CLEANINGS) return undefined;
  console.log(
    `%cLast deployment cleaning was done more than 10 seconds ago (${elapsed}), sending a cleaning request`,
    "color: #1d5673",
  );
  lastCleaningTime = now;
  return clearLocalDeployments(deploymentsTtlInMinutes);
}
