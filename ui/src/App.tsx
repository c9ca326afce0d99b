import { Suspense, lazy, useMemo, useReducer } from "react";
import { Navigate, Route, Routes, useNavigate } from "react-router-dom";
import { SessionController } from "./session/controller";
import { sessionReducer } from "./session/reducer";
import { initialSessionState, type SessionState } from "./session/state";
import { SessionContext } from "./screens/sessionContext";
import { SignInScreen } from "./screens/signIn/SignInScreen";

// The deployments screen and what only it uses (the drop-down above all) load once the user has
// signed in: the window at rest on the sign-in screen holds less script.
const DeploymentsScreen = lazy(() =>
  import("./screens/deployments/DeploymentsScreen").then((module) => ({ default: module.DeploymentsScreen })),
);

/**
 * The screen of a route, kept in step with the session: signed out, every route shows the sign-in
 * screen (after a reload or a step through the history too); signed in, "/" goes to the
 * deployments screen.
 */
function screenFor(path: "/" | "/deployments" | "other", state: SessionState) {
  if (state.__tag === "logged_out") return <SignInScreen state={state} />;
  if (path === "/") return <Navigate to="/deployments" replace />;
  if (path === "/deployments") return <DeploymentsScreen state={state} />;
  return null;
}

/** The application root: one session state, the controller offered to the screens, the routes. */
export function App() {
  const [state, dispatch] = useReducer(sessionReducer, initialSessionState);
  const navigate = useNavigate();
  const send = useMemo(() => SessionController((path) => navigate(path), dispatch), [navigate]);

  return (
    <SessionContext.Provider value={send}>
      <div className="App">
        <Suspense fallback={null}>
          <Routes>
            <Route path="/" element={screenFor("/", state)} />
            <Route path="/deployments" element={screenFor("/deployments", state)} />
            <Route path="*" element={screenFor("other", state)} />
          </Routes>
        </Suspense>
      </div>
    </SessionContext.Provider>
  );
}
