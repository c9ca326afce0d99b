import { send } from "./transport";

export interface HttpRequest {
  method: "GET" | "POST";
  url: string;
  headers: Record<string, string>;
  body?: string | null;
  /** Whole seconds; absent for no time-out. */
  timeoutSecs?: number | null;
}

export interface HttpResponse {
  status: number;
  headers: Record<string, string>;
  body: Uint8Array;
}

interface WireResponse {
  status: number;
  headers?: Record<string, string>;
  bodyBase64?: string;
}

function decodeBase64(text: string): Uint8Array {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

/** Performs a request through the shell; rejects with the shell's text on a transport failure. */
export async function httpRequest(request: HttpRequest): Promise<HttpResponse> {
  const answer = (await send({
    kind: "http",
    method: request.method,
    url: request.url,
    headers: request.headers,
    body: request.body ?? null,
    timeoutSecs: request.timeoutSecs ?? null,
  })) as WireResponse;
  return {
    status: answer.status,
    headers: answer.headers ?? {},
    body: decodeBase64(answer.bodyBase64 ?? ""),
  };
}

/** Encodes bytes the way the shell sends bodies (used by fakes in tests and tooling). */
export function encodeBase64(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}
