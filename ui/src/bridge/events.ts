import { send } from "./transport";

export interface BridgeEvent<T> {
  event: string;
  windowLabel: null;
  payload: T;
}

export type EventHandler<T> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;

const handlers = new Map<string, Set<EventHandler<unknown>>>();

/** Delivers one event from the shell to every handler subscribed to its name. */
export function emitEvent(event: string, payload: unknown): void {
  for (const handler of [...(handlers.get(event) ?? [])]) {
    handler({ event, windowLabel: null, payload });
  }
}

/**
 * Subscribes to an event by name. The handler hears events from the moment of the call; the
 * returned promise resolves with the unlisten function once the shell has confirmed the
 * subscription, and rejects (with the handler removed) when the shell refuses it.
 */
export function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  const entry = handler as EventHandler<unknown>;
  let set = handlers.get(event);
  if (!set) handlers.set(event, (set = new Set()));
  set.add(entry);
  const unlisten = () => {
    handlers.get(event)?.delete(entry);
  };
  return send({ kind: "listen", event }).then(
    () => unlisten,
    (error: unknown) => {
      unlisten();
      throw error;
    },
  );
}

window.__ornevaldisEmit = emitEvent;
