import { describe, expect, it } from "vitest";
import type { Deployment } from "../api/deployment";
import { defaultDeploymentName } from "./selection";

const d = (name: string, isReference = false): Deployment => ({ name, isReference });

describe("defaultDeploymentName", () => {
  it.each<[string, Deployment[], string | undefined]>([
    ["a PROD name before a later reference wins", [d("EU-PROD-1"), d("REF", true)], "EU-PROD-1"],
    ["a reference before a PROD name wins", [d("REF", true), d("PROD")], "REF"],
    ["the reference deployment", [d("A"), d("B", true)], "B"],
    ["neither: the first", [d("C"), d("D")], "C"],
    ["lower-case prod does not count", [d("preprod"), d("Prod-x"), d("E")], "preprod"],
    ["PROD anywhere in the name", [d("X"), d("PREPROD")], "PREPROD"],
    ["empty list: nothing", [], undefined],
  ])("%s", (_name, deployments, expected) => {
    expect(defaultDeploymentName(deployments)).toBe(expected);
  });
});
