import { extendTheme, type ThemeConfig } from "@chakra-ui/react";

const config: ThemeConfig = {
  initialColorMode: "dark",
  useSystemColorMode: false,
};

const fieldLook = {
  height: "2.5rem",
  fontSize: "1rem",
  px: "1rem",
  borderRadius: "0.375rem",
  border: "1px solid",
  borderColor: "rgba(255,255,255,0.16)",
  bg: "transparent",
  color: "#CBD5E0",
  _hover: { bg: "#718096", borderColor: "rgba(255,255,255,0.24)" },
  _focusVisible: { bg: "#718096", borderColor: "#63b3ed", boxShadow: "0 0 0 1px #63b3ed" },
  _focus: { bg: "#718096", borderColor: "#63b3ed", boxShadow: "0 0 0 1px #63b3ed" },
  // Paint over the web view's own autofill colours.
  _autofill: {
    border: "1px solid transparent",
    color: "#c6c6c6",
    WebkitTextFillColor: "#c6c6c6",
    boxShadow: "0 0 0px 1000px #232323 inset",
    transition: "background-color 5000s ease-in-out 0s",
  },
};

/** The page's look: Chakra's dark mode, always, with the launcher's colours and Open Sans. */
export const appTheme = extendTheme({
  config,
  fonts: {
    heading: "Open Sans, sans-serif",
    body: "Open Sans, sans-serif",
  },
  semanticTokens: {
    colors: {
      "chakra-placeholder-color": { _dark: "rgba(255,255,255,0.24)" },
      "chakra-border-color": { _dark: "rgba(255,255,255,0.16)" },
    },
  },
  styles: {
    global: {
      body: {
        bg: "#2F3A4E",
        color: "white",
        lineHeight: 1.5,
        userSelect: "none",
        margin: 0,
        overflow: "hidden",
      },
      "input, textarea": { userSelect: "text" },
    },
  },
  components: {
    Input: {
      variants: {
        outline: { field: fieldLook },
      },
      defaultProps: { variant: "outline" },
    },
  },
});
