import {
  Alert,
  AlertTitle,
  Box,
  Button,
  Checkbox,
  Flex,
  Heading,
  Input,
  InputGroup,
  InputLeftElement,
  Stack,
} from "@chakra-ui/react";
import { useEffect, useRef, useState, type FormEvent } from "react";
import { FiAtSign, FiLock } from "react-icons/fi";
import { findStoredCredentials, type AuthMode } from "../../api/commands";
import { takeLoginPressedBeforeStart } from "../../prerender/drawnScreen";
import type { SessionState } from "../../session/state";
import { AppImage } from "../AppImage";
import { useSessionSend } from "../sessionContext";
import { readLoginMode, writeLoginMode } from "./loginMode";

export function SignInScreen({ state }: { state: SessionState }) {
  const send = useSessionSend();
  const [username, setUsername] = useState("");
  const [password, setPassword] = useState("");
  const [mode, setMode] = useState<AuthMode>(readLoginMode);
  const usernameField = useRef<HTMLInputElement>(null);
  const passwordField = useRef<HTMLInputElement>(null);
  const modeBox = useRef<HTMLInputElement>(null);
  const modeRef = useRef(mode);
  modeRef.current = mode;

  const isAuthenticating = state.__tag === "logged_out" && state.isAuthenticating;
  const error = state.__tag === "logged_out" ? state.error : "";
  const canSubmit = username !== "" && password !== "";

  // Fills both fields with what the vault holds for the user name, when it holds anything.
  const lookUpStoredCredentials = (login: string) =>
    findStoredCredentials(login).then(
      ([storedUsername, storedPassword]) => {
        console.log(`Found credentials in store for : ${storedUsername}`);
        setUsername(storedUsername);
        setPassword(storedPassword);
      },
      () => console.log(`No credentials found in store for : ${login}`),
    );

  // The web view fills the field from its autocomplete list with an input event that carries no
  // input type; every edit by the user carries one. Only the former looks up a stored password.
  useEffect(() => {
    const field = usernameField.current;
    if (!field) return;
    const onInput = (event: Event) => {
      if (modeRef.current === "Once") return;
      if ((event as InputEvent).inputType) return;
      void lookUpStoredCredentials(field.value);
    };
    field.addEventListener("input", onInput);
    return () => field.removeEventListener("input", onInput);
  }, []);

  const onModeChange = (memo: boolean) => {
    const next: AuthMode = memo ? "Memo" : "Once";
    setMode(next);
    writeLoginMode(next);
  };

  // The window shows this screen before the page's script has run (the build draws it into the
  // page): what the user typed or ticked in the meantime is in the fields, not yet in the form, and
  // a Login pressed meanwhile waits (see prerender/drawnScreenScript.ts). The script carries that
  // Login out now; otherwise, in the mode "Memo", a user name filled in meanwhile with no password
  // looks up the stored one once, as the listener above would have (whether the web view or the
  // user filled it can no longer be told; a typed password is never replaced). From then on the
  // screen is in use, and carries its id: whoever waits for "#sign-in-screen" (the window tests)
  // finds a screen that answers.
  const [isInUse, setInUse] = useState(false);
  const tookOver = useRef(false);
  useEffect(() => {
    setInUse(true);
    if (tookOver.current) return;
    tookOver.current = true;
    const typedUsername = usernameField.current?.value ?? "";
    const typedPassword = passwordField.current?.value ?? "";
    if (typedUsername !== "") setUsername(typedUsername);
    if (typedPassword !== "") setPassword(typedPassword);
    const ticked = modeBox.current?.checked ?? modeRef.current === "Memo";
    if (ticked !== (modeRef.current === "Memo")) onModeChange(ticked);
    const typedMode: AuthMode = ticked ? "Memo" : "Once";
    const loginPressed = takeLoginPressedBeforeStart();
    if (loginPressed && typedUsername !== "" && typedPassword !== "" && !isAuthenticating) {
      send({ __tag: "login_request", username: typedUsername, password: typedPassword, mode: typedMode });
    } else if (typedMode === "Memo" && typedUsername !== "" && typedPassword === "") {
      void lookUpStoredCredentials(typedUsername);
    }
  }, []);

  const onSubmit = (event: FormEvent) => {
    event.preventDefault();
    if (!canSubmit || isAuthenticating) return;
    send({ __tag: "login_request", username, password, mode: mode || "Once" });
  };

  return (
    <Box id={isInUse ? "sign-in-screen" : undefined}>
      <Flex as="header" w="100%" h="120px" py="10px" px={0} bg="rgba(35,46,66,1)" justify="center">
        <AppImage src="/logo-ornevaldis.svg" alt="Ornevaldis" h="100px" w="auto" />
      </Flex>
      <Box id="login-panel" mt="1.25rem" mx="auto" w="100%" maxW="60ch" bg="#3D4961" py="3rem" px="6rem">
        <form id="login-form" onSubmit={onSubmit} noValidate>
          <Stack spacing="1rem">
            <Heading>Log in</Heading>
            <InputGroup>
              <InputLeftElement pointerEvents="none">
                <FiAtSign />
              </InputLeftElement>
              <Input
                id="username"
                ref={usernameField}
                type="text"
                name="username"
                autoComplete="username"
                placeholder="Username"
                value={username}
                onChange={(e) => setUsername(e.target.value)}
              />
            </InputGroup>
            <InputGroup>
              <InputLeftElement pointerEvents="none">
                <FiLock />
              </InputLeftElement>
              <Input
                id="password"
                ref={passwordField}
                type="password"
                name="password"
                autoComplete="current-password"
                placeholder="Password"
                value={password}
                onChange={(e) => setPassword(e.target.value)}
              />
            </InputGroup>
            <Checkbox id="save-password" ref={modeBox} isChecked={mode === "Memo"} onChange={(e) => onModeChange(e.target.checked)}>
              Save password ?
            </Checkbox>
            <Button id="login-button" type="submit" isDisabled={!canSubmit} isLoading={isAuthenticating}>
              Login
            </Button>
            {error !== "" && (
              <Alert id="login-error" status="error">
                <AlertTitle>{error}</AlertTitle>
              </Alert>
            )}
          </Stack>
        </form>
      </Box>
    </Box>
  );
}
