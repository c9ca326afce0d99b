export { shellConfig, installShellConfig, type ShellConfig } from "./config";
export { installTransport, type Transport, type OutgoingMessage, type Envelope } from "./transport";
export { listen, emitEvent, type BridgeEvent, type UnlistenFn } from "./events";
export { invoke } from "./invoke";
export { openUrl } from "./openUrl";
export { httpRequest, encodeBase64, type HttpRequest, type HttpResponse } from "./http";
