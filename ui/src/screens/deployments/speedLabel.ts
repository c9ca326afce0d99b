/** Decimal units above bytes, smallest first: 1 kB is 1000 bytes. */
const SPEED_UNITS: ReadonlyArray<readonly [number, string]> = [
  [1e3, "kB/s"],
  [1e6, "MB/s"],
  [1e9, "GB/s"],
];

/**
 * A download speed in the smallest unit that keeps it under 1000 once rounded: whole bytes, else
 * one decimal, e.g. "850 B/s", "12.4 MB/s" (999,960 B/s reads "1.0 MB/s", not "1000.0 kB/s").
 */
function speedText(bytesPerSecond: number): string {
  const bytes = Math.round(bytesPerSecond);
  if (bytes < 1000) return `${bytes} B/s`;
  const inUnit = (size: number) => (bytesPerSecond / size).toFixed(1);
  const [size, unit] =
    SPEED_UNITS.find(([unitSize]) => Number(inUnit(unitSize)) < 1000) ?? SPEED_UNITS[SPEED_UNITS.length - 1];
  return `${inUnit(size)} ${unit}`;
}

/** The time a download still takes: to the second below an hour ("2 min 5 s left"), else to the minute. */
function timeLeftText(secondsLeft: number): string {
  const seconds = Math.round(secondsLeft);
  if (seconds < 60) return `${seconds} s left`;
  if (seconds < 3600) {
    const rest = seconds % 60;
    return `${Math.floor(seconds / 60)} min${rest > 0 ? ` ${rest} s` : ""} left`;
  }
  const minutes = Math.floor((seconds % 3600) / 60);
  return `${Math.floor(seconds / 3600)} h${minutes > 0 ? ` ${minutes} min` : ""} left`;
}

/**
 * The line a download's tile shows under its button, e.g. "12.4 MB/s · 9 s left"; either part
 * alone when only it is known, "" when neither is.
 */
export function speedLabel({ bytesPerSecond, secondsLeft }: { bytesPerSecond?: number; secondsLeft?: number }): string {
  const parts: string[] = [];
  if (bytesPerSecond !== undefined) parts.push(speedText(bytesPerSecond));
  if (secondsLeft !== undefined) parts.push(timeLeftText(secondsLeft));
  return parts.join(" · ");
}
