/**
 * Carries messages to the shell and their answers back.
 *
 * Every message gets a numeric id; the shell answers each one exactly once by calling
 * `window.__ornevaldisReply(id, envelope)` and sends events with `window.__ornevaldisEmit`.
 */

export type Envelope = { ok: true; value: unknown } | { ok: false; error: unknown };

export type OutgoingMessage =
  | { kind: "invoke"; cmd: string; args: Record<string, unknown> }
  | {
      kind: "http";
      method: string;
      url: string;
      headers: Record<string, string>;
      body: string | null;
      timeoutSecs: number | null;
    }
  | { kind: "open"; url: string }
  | { kind: "listen"; event: string };

/** Sends one message and settles with the shell's answer: value on success, error on failure. */
export type Transport = (message: OutgoingMessage) => Promise<unknown>;

interface ScriptMessageHandler {
  postMessage(message: string): void;
}

declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, ScriptMessageHandler | undefined> };
    __ornevaldisReply?: (id: number, envelope: Envelope) => void;
    __ornevaldisEmit?: (event: string, payload: unknown) => void;
  }
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

const pending = new Map<number, Pending>();
let nextId = 1;

function settle(id: number, envelope: Envelope): void {
  const waiter = pending.get(id);
  if (!waiter) return;
  pending.delete(id);
  if (envelope && envelope.ok) waiter.resolve(envelope.value);
  else waiter.reject(envelope ? envelope.error : "malformed answer from the launcher");
}

/** Posts to the WebKit message handler the shell registers under the name "ornevaldis". */
const webkitTransport: Transport = (message) =>
  new Promise((resolve, reject) => {
    const handler = window.webkit?.messageHandlers?.ornevaldis;
    if (!handler) {
      reject("launcher bridge unavailable");
      return;
    }
    const id = nextId++;
    pending.set(id, { resolve, reject });
    try {
      handler.postMessage(JSON.stringify({ id, ...message }));
    } catch (error) {
      pending.delete(id);
      reject(String(error));
    }
  });

let current: Transport = webkitTransport;

export function send(message: OutgoingMessage): Promise<unknown> {
  return current(message);
}

/** Replaces the transport (tests); `undefined` goes back to the shell's message handler. */
export function installTransport(transport: Transport | undefined): void {
  current = transport ?? webkitTransport;
}

window.__ornevaldisReply = settle;
