import {
  CSSReset,
  ColorModeProvider,
  EnvironmentProvider,
  GlobalStyle,
  ThemeProvider,
  type ColorModeProviderProps,
} from "@chakra-ui/react";
import type { ReactNode } from "react";
import { appTheme } from "./appTheme";

// The page is always dark, whatever the system prefers, and stores nothing about it.
const alwaysDark: NonNullable<ColorModeProviderProps["colorModeManager"]> = {
  type: "localStorage",
  ssr: false,
  get: () => "dark",
  set: () => {},
};

/**
 * The component kit's provider as the page needs it: the theme, the dark colour mode, the CSS
 * reset and the page-wide styles. It is Chakra's own provider without the toast service, which the
 * page never uses and which would put the animation library into the first script.
 */
export function ThemeRoot({ children }: { children: ReactNode }) {
  return (
    <ThemeProvider theme={appTheme}>
      <ColorModeProvider colorModeManager={alwaysDark} options={appTheme.config}>
        <CSSReset />
        <GlobalStyle />
        <EnvironmentProvider>{children}</EnvironmentProvider>
      </ColorModeProvider>
    </ThemeProvider>
  );
}
