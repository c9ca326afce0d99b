import { ChakraProvider, type ChakraProviderProps } from "@chakra-ui/react";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router-dom";
import { App } from "./App";
import { appTheme } from "./theme/appTheme";
import "./theme/fonts.css";
import "./theme/global.css";

// The page is always dark, whatever the system prefers, and stores nothing about it.
const alwaysDark: NonNullable<ChakraProviderProps["colorModeManager"]> = {
  type: "localStorage",
  ssr: false,
  get: () => "dark",
  set: () => {},
};

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <BrowserRouter>
      <ChakraProvider theme={appTheme} colorModeManager={alwaysDark}>
        <App />
      </ChakraProvider>
    </BrowserRouter>
  </StrictMode>,
);
