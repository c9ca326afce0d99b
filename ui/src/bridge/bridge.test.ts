import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { httpRequest, invoke, listen, openUrl } from ".";

/** The message handler the shell registers in the web view, answering through the page's globals. */
let posted: Array<Record<string, unknown>>;
beforeEach(() => {
  posted = [];
  window.webkit = { messageHandlers: { ornevaldis: { postMessage: (text: string) => posted.push(JSON.parse(text)) } } };
});
afterEach(() => {
  delete window.webkit;
});

const reply = (index: number, envelope: { ok: true; value: unknown } | { ok: false; error: unknown }) =>
  window.__ornevaldisReply!(posted[index].id as number, envelope);

describe("bridge client over the shell's message handler", () => {
  it("posts each call with its own id and settles it with the shell's answer", async () => {
    const first = invoke("dir_exists", { path: "/x" });
    const second = invoke("authenticate", { login: "a", pwd: "b", mode: "Once" });
    expect(posted).toEqual([
      { id: posted[0].id, kind: "invoke", cmd: "dir_exists", args: { path: "/x" } },
      { id: posted[1].id, kind: "invoke", cmd: "authenticate", args: { login: "a", pwd: "b", mode: "Once" } },
    ]);
    expect(posted[0].id).not.toBe(posted[1].id);
    reply(1, { ok: false, error: { Auth: "Authentication failed" } });
    reply(0, { ok: true, value: true });
    reply(0, { ok: true, value: false }); // a second answer to one id changes nothing
    await expect(first).resolves.toBe(true);
    await expect(second).rejects.toEqual({ Auth: "Authentication failed" });
  });

  it("decodes an HTTP answer's body from base64 and sends open requests", async () => {
    const response = httpRequest({ method: "GET", url: "http://h/ping", headers: {}, timeoutSecs: 6 });
    expect(posted[0]).toMatchObject({ kind: "http", method: "GET", body: null, timeoutSecs: 6 });
    reply(0, { ok: true, value: { status: 200, headers: {}, bodyBase64: btoa("h\u00e9") } });
    expect(Array.from((await response).body)).toEqual([104, 233]);
    const opened = openUrl("https://zeph.example");
    expect(posted[1]).toMatchObject({ kind: "open", url: "https://zeph.example" });
    reply(1, { ok: true, value: null });
    await expect(opened).resolves.toBeUndefined();
  });

  it("delivers events from the moment of subscribing until unlisten", async () => {
    const heard = vi.fn();
    const subscription = listen("progress", heard);
    window.__ornevaldisEmit!("progress", { percent: 5 });
    reply(0, { ok: true, value: null });
    const unlisten = await subscription;
    window.__ornevaldisEmit!("other", { percent: 6 });
    unlisten();
    window.__ornevaldisEmit!("progress", { percent: 7 });
    expect(heard.mock.calls).toEqual([[{ event: "progress", windowLabel: null, payload: { percent: 5 } }]]);
  });

  it("drops the handler when the shell refuses a subscription, and fails calls outside the launcher", async () => {
    const heard = vi.fn();
    const subscription = listen("progress", heard);
    reply(0, { ok: false, error: "not allowed" });
    await expect(subscription).rejects.toBe("not allowed");
    window.__ornevaldisEmit!("progress", {});
    expect(heard).not.toHaveBeenCalled();
    delete window.webkit;
    await expect(invoke("dir_exists", { path: "/" })).rejects.toBe("launcher bridge unavailable");
  });
});
