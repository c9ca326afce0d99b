import type { Download } from "../session/state";

/** A running download as a test state holds it: of deployment D, started from VESTRA's tile, unless told. */
export function downloading(percent: number, fields: Partial<Omit<Download, "__tag">> = {}): Download {
  return { __tag: "downloading", deploymentName: "D", moduleName: "VESTRA", percent, isCancelling: false, ...fields };
}
