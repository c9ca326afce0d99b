import { afterEach, describe, expect, it } from "vitest";
import { FakeShell, settle } from "../testing/fakeShell";
import { DOWNLOAD_CANCELLED, checkDeploymentOnDisk, downloadDeployment, launchApp } from "./commands";
// The back end's declaration of the text it answers a cancelled download with.
import backEndDownload from "../../../src/deployments/download_deployment.hpp?raw";

describe("command arguments and paths", () => {
  let shell: FakeShell;
  afterEach(() => shell.uninstall());

  it.each([
    ["Windows root", { deploymentsRoot: "C:\\\\ORNEVALDIS\\deployments\\", pathSeparator: "\\" }, "C:\\\\ORNEVALDIS\\deployments\\D", "C:\\\\ORNEVALDIS\\deployments\\D\\PACK\\VESTRA.exe"],
    ["Linux root", { deploymentsRoot: "/home/u/.local/share/ORNEVALDIS/deployments/", pathSeparator: "/" }, "/home/u/.local/share/ORNEVALDIS/deployments/D", "/home/u/.local/share/ORNEVALDIS/deployments/D/PACK/VESTRA.exe"],
  ])("builds the folder, executable and download addresses under the %s", async (_name, paths, folder, executable) => {
    shell = new FakeShell({ serverUrl: "http://srv:8999", version: "1.6.7", ...paths });
    checkDeploymentOnDisk("D");
    downloadDeployment("D");
    launchApp("D", "VESTRA.exe", "ada", "pw");
    await settle();
    expect(shell.args("dir_exists")).toEqual({ path: folder });
    expect(shell.args("download_deployment")).toEqual({ name: "D", path: "http://srv:8999/api/launcher/deployment/D" });
    expect(shell.args("launch_app")).toEqual({ executablePath: executable, username: "ada", password: "pw", deploymentName: "D" });
  });
});

describe("the failure of a cancelled download", () => {
  it("is the text the back end answers with, so that the page does not take a cancel for a failure", () => {
    const literal = /\bkDownloadCancelled\s*=\s*("(?:[^"\\]|\\.)*")\s*;/.exec(backEndDownload);
    expect(literal, "download_deployment.hpp declares kDownloadCancelled as a string literal").not.toBeNull();
    expect(JSON.parse(literal![1])).toBe(DOWNLOAD_CANCELLED);
  });
});
