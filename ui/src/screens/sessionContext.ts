import { createContext, useContext } from "react";
import type { Send } from "../session/controller";

/** The session controller's send function, offered to every screen by the application root. */
export const SessionContext = createContext<Send | null>(null);

export function useSessionSend(): Send {
  const send = useContext(SessionContext);
  if (!send) throw new Error("useSessionSend outside the application root");
  return send;
}
