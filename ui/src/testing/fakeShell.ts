import { emitEvent, encodeBase64, installShellConfig, installTransport, type OutgoingMessage, type ShellConfig } from "../bridge";

export const testShellConfig: ShellConfig = {
  serverUrl: "http://127.0.0.1:8999",
  deploymentsRoot: "/data/ORNEVALDIS/deployments/",
  pathSeparator: "/",
  version: "1.6.7",
};

/** One message the page sent to the shell, waiting for the test to answer it. */
export interface ShellCall {
  message: OutgoingMessage;
  answered: boolean;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

type Matcher = string | ((message: OutgoingMessage) => boolean);

function matches(message: OutgoingMessage, matcher: Matcher): boolean {
  if (typeof matcher === "function") return matcher(message);
  if (message.kind === "invoke") return message.cmd === matcher;
  return message.kind === matcher;
}

/**
 * Stands in for the launcher's shell behind the page's real bridge client: it records every
 * message and lets the test answer each one, and sends events as the shell would.
 */
export class FakeShell {
  readonly calls: ShellCall[] = [];

  constructor(config: ShellConfig = testShellConfig) {
    installShellConfig(config);
    installTransport(
      (message) =>
        new Promise((resolve, reject) => {
          const call: ShellCall = {
            message,
            answered: false,
            resolve: (value) => {
              call.answered = true;
              resolve(value);
            },
            reject: (error) => {
              call.answered = true;
              reject(error);
            },
          };
          this.calls.push(call);
        }),
    );
  }

  /** Every message of a command name or kind ("http", "open", "listen"), in sending order. */
  all(matcher: Matcher): ShellCall[] {
    return this.calls.filter((call) => matches(call.message, matcher));
  }

  /** The oldest unanswered message of a command name or kind; fails the test when there is none. */
  next(matcher: Matcher): ShellCall {
    const call = this.calls.find((c) => !c.answered && matches(c.message, matcher));
    if (!call) throw new Error(`no pending ${String(matcher)} message; sent: ${JSON.stringify(this.calls.map((c) => c.message))}`);
    return call;
  }

  /** Arguments of the oldest unanswered command of that name. */
  args(cmd: string): Record<string, unknown> {
    const { message } = this.next(cmd);
    return message.kind === "invoke" ? message.args : {};
  }

  emit(event: string, payload: unknown): void {
    emitEvent(event, payload);
  }

  uninstall(): void {
    installTransport(undefined);
    installShellConfig(undefined);
  }
}

/** The shell's answer to an HTTP message. */
export function httpAnswer(status: number, body: unknown, contentType = "application/json") {
  const text = typeof body === "string" ? body : JSON.stringify(body);
  return { status, headers: { "content-type": contentType }, bodyBase64: encodeBase64(new TextEncoder().encode(text)) };
}

/** Lets pending promise callbacks run (also under fake timers). */
export async function settle(): Promise<void> {
  for (let i = 0; i < 10; i++) await Promise.resolve();
}
