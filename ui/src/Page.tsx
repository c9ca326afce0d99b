import { useEffect } from "react";
import { App } from "./App";
import { ThemeRoot } from "./theme/ThemeRoot";

/**
 * Everything the page shows under its router: the kit's theme around the application root. Marks
 * the moment it is in use ("page:interactive"), for the start-up benchmark's timeline.
 */
export function Page() {
  useEffect(() => {
    performance.mark("page:interactive");
  }, []);
  return (
    <ThemeRoot>
      <App />
    </ThemeRoot>
  );
}
