import axe from "axe-core";

/**
 * Runs axe-core's WCAG 2.1 A and AA rules over the whole rendered document body (portals too) and
 * returns each violation as "rule: target, target, ...". Colour contrast is left to the window test:
 * jsdom computes no layout or colours, so axe cannot measure it here.
 */
export async function wcagViolations(): Promise<string[]> {
  const results = await axe.run(document.body, {
    runOnly: { type: "tag", values: ["wcag2a", "wcag2aa", "wcag21a", "wcag21aa"] },
    rules: { "color-contrast": { enabled: false } },
    resultTypes: ["violations"],
  });
  return results.violations.map(
    (violation) => `${violation.id}: ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`,
  );
}
