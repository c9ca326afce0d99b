import { describe, expect, it } from "vitest";
import { speedLabel } from "./speedLabel";

describe("speedLabel", () => {
  it.each<[number, string]>([
    [0, "0 B/s"],
    [850, "850 B/s"],
    [999.4, "999 B/s"],
    [999.6, "1.0 kB/s"],
    [1_000, "1.0 kB/s"],
    [512_345, "512.3 kB/s"],
    [999_960, "1.0 MB/s"],
    [12_400_000, "12.4 MB/s"],
    [2_345_000_000, "2.3 GB/s"],
    [1_234_000_000_000, "1234.0 GB/s"],
  ])("speed of %d B/s reads %j", (bytesPerSecond, text) => {
    expect(speedLabel({ bytesPerSecond })).toBe(text);
  });

  it.each<[number, string]>([
    [0, "0 s left"],
    [9, "9 s left"],
    [59, "59 s left"],
    [60, "1 min left"],
    [125, "2 min 5 s left"],
    [3_599, "59 min 59 s left"],
    [3_600, "1 h left"],
    [3_725, "1 h 2 min left"],
    [90_000, "25 h left"],
  ])("%d s reads %j", (secondsLeft, text) => {
    expect(speedLabel({ secondsLeft })).toBe(text);
  });

  it.each<[{ bytesPerSecond?: number; secondsLeft?: number }, string]>([
    [{ bytesPerSecond: 12_400_000, secondsLeft: 9 }, "12.4 MB/s · 9 s left"],
    [{}, ""],
  ])("joins what it has: %j reads %j", (figures, text) => {
    expect(speedLabel(figures)).toBe(text);
  });
});
