// Fault modes: ways in which the server misbehaves on purpose so that a client's
// handling of slow, broken or wrong answers can be tested against a real peer.
// They come from the data file (per deployment, per user, per endpoint) or from
// flags on the request (query string or a "/_fault/<flags>" path prefix).
import { once } from 'node:events';
import { createReadStream } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

/** Every fault setting with the kind of value it takes. */
const FAULT_KINDS = {
  delayMs: 'count', // wait this long before sending the status line and headers
  throttle: 'positive', // send the body at this many bytes per second
  chunkSize: 'positive', // piece size while throttling (default: a twentieth of throttle)
  closeAfter: 'count', // close the connection after this many body bytes
  closeAt: 'count', // close the connection when the body reaches this offset of the whole archive
  noLength: 'flag', // send no Content-Length (the body is chunked)
  status: 'status', // answer with this status code, body unchanged
  html: 'flag', // send an HTML page in place of the body
  noRanges: 'flag', // ignore Range and If-Range: always the whole archive with 200
  freshEtag: 'flag', // a new ETag on every answer, as if the archive changed each time
  firstRequests: 'positive', // the other faults (but noRanges, freshEtag) apply to this many downloads of a deployment only
};

export const FAULT_NAMES = Object.keys(FAULT_KINDS);

const MAX_DELAY_MS = 10 * 60 * 1000;

/**
 * Checks fault settings written in a data file (numbers and booleans).
 * @param {Record<string, unknown>} settings
 */
export function parseFaultSettings(settings) {
  const faults = {};
  for (const [name, value] of Object.entries(settings)) {
    const kind = FAULT_KINDS[name];
    if (!kind) throw new Error(`has an unknown fault "${name}" (known: ${FAULT_NAMES.join(', ')})`);
    faults[name] = checkValue(name, kind, value);
  }
  return faults;
}

/**
 * Reads fault flags from URL parameters, where every value is a text:
 * numbers as digits, flags as "1"/"true"/"0"/"false" (an empty value means true).
 * @param {URLSearchParams} params
 */
export function parseFaultFlags(params) {
  const faults = {};
  for (const [name, text] of params) {
    const kind = FAULT_KINDS[name];
    if (!kind) throw new Error(`unknown fault flag "${name}" (known: ${FAULT_NAMES.join(', ')})`);
    let value;
    if (kind === 'flag') {
      if (['', '1', 'true'].includes(text)) value = true;
      else if (['0', 'false'].includes(text)) value = false;
      else throw new Error(`fault flag "${name}" takes 1, true, 0 or false`);
    } else {
      value = /^\d+$/.test(text) ? Number(text) : NaN;
    }
    faults[name] = checkValue(name, kind, value);
  }
  return faults;
}

function checkValue(name, kind, value) {
  switch (kind) {
    case 'flag':
      if (typeof value !== 'boolean') throw new Error(`fault "${name}" must be true or false`);
      return value;
    case 'count':
      if (!Number.isSafeInteger(value) || value < 0) throw new Error(`fault "${name}" must be a whole number of 0 or more`);
      if (name === 'delayMs' && value > MAX_DELAY_MS) throw new Error(`fault "${name}" must be at most ${MAX_DELAY_MS}`);
      return value;
    case 'positive':
      if (!Number.isSafeInteger(value) || value < 1) throw new Error(`fault "${name}" must be a whole number of 1 or more`);
      return value;
    case 'status':
      if (!Number.isInteger(value) || value < 200 || value > 599) throw new Error(`fault "${name}" must be a status code from 200 to 599`);
      return value;
    default:
      throw new Error(`fault "${name}" has no known kind`);
  }
}

/** Later settings win: pass the broadest first (endpoint, then deployment or user, then request). */
export function mergeFaults(...layers) {
  return Object.assign({}, ...layers);
}

const HTML_PAGE = Buffer.from(
  '<!DOCTYPE html>\n<html><head><title>Service unavailable</title></head>\n' +
    '<body><h1>Service unavailable</h1><p>The server is under maintenance.</p></body></html>\n',
  'utf8',
);

const READ_CHUNK = 64 * 1024;

/**
 * Sends one answer with the given faults applied. The body is a Buffer or a file
 * (`size` bytes from `start`), which is streamed from disk and never held in
 * memory as a whole. `counted.bodyBytes` grows by every body byte handed to the
 * connection, so the caller knows what went out also when the answer breaks off.
 * @param {import('node:http').ServerResponse} res
 * @param {{status: number, headers?: Record<string, string>, body?: Buffer, file?: {path: string, size: number, start?: number}}} answer
 * @param {Record<string, unknown>} faults
 * @param {{bodyBytes: number}} [counted]
 */
export async function sendWithFaults(res, answer, faults, counted = { bodyBytes: 0 }) {
  let gone = false;
  res.once('close', () => {
    gone = true;
  });

  if (faults.delayMs) {
    await sleepUnlessGone(faults.delayMs, res);
    if (gone || res.destroyed) return;
  }

  let { status, headers = {}, body, file } = answer;
  // Lower-case names, so that a replaced header is not sent twice under two spellings.
  headers = Object.fromEntries(Object.entries(headers).map(([name, value]) => [name.toLowerCase(), value]));
  if (faults.html) {
    body = HTML_PAGE;
    file = undefined;
    headers['content-type'] = 'text/html; charset=utf-8';
    delete headers['content-disposition'];
    if (status === 204) status = 200; // a page needs a status that carries a body
  }
  if (faults.status) status = faults.status;
  const bodyless = status === 204 || status === 304;
  const length = bodyless ? 0 : file ? file.size : body ? body.length : 0;
  if (!bodyless && !faults.noLength) headers['content-length'] = String(length);
  res.writeHead(status, headers);
  if (bodyless || length === 0) {
    res.end();
    return;
  }

  const source = file
    ? createReadStream(file.path, { highWaterMark: READ_CHUNK, start: file.start ?? 0, end: (file.start ?? 0) + file.size - 1 })
    : [body];
  // A range answer that starts at or after the closeAt offset is not cut: that is where a resume goes on.
  const start = file?.start;
  const cutAt = faults.closeAt === undefined ? Infinity : start === undefined ? faults.closeAt : faults.closeAt > start ? faults.closeAt - start : Infinity;
  const limit = Math.min(faults.closeAfter ?? Infinity, cutAt);
  const pieceSize = faults.throttle ? faults.chunkSize ?? Math.max(1, Math.floor(faults.throttle / 20)) : Infinity;
  let sent = 0;
  // Throttling paces against the start time, so timer granularity does not slow the average rate.
  const startedAt = performance.now();
  try {
    for await (const chunk of source) {
      for (let offset = 0; offset < chunk.length; ) {
        if (gone) return;
        const room = limit - sent;
        const size = Math.min(chunk.length - offset, pieceSize, room);
        const piece = chunk.subarray(offset, offset + size);
        offset += size;
        sent += size;
        counted.bodyBytes += size;
        if (sent >= limit) {
          // Hand the last bytes to the socket, then cut the connection mid-body.
          await writeAndFlush(res, piece);
          res.destroy();
          return;
        }
        if (!res.write(piece)) await drainUnlessGone(res);
        if (faults.throttle && sent < length) {
          const wait = startedAt + (sent * 1000) / faults.throttle - performance.now();
          if (wait > 0) await sleepUnlessGone(wait, res);
        }
      }
    }
  } finally {
    if (source.destroy) source.destroy();
  }
  if (!gone) res.end();
}

function writeAndFlush(res, piece) {
  return new Promise((resolve) => {
    if (res.destroyed) return resolve();
    if (piece.length > 0) return void res.write(piece, () => resolve());
    // Nothing of the body goes out: still let the status line and headers reach the client.
    res.flushHeaders();
    res.socket.write('', () => resolve());
  });
}

async function drainUnlessGone(res) {
  const ac = new AbortController();
  const onClose = () => ac.abort();
  res.once('close', onClose);
  try {
    await once(res, 'drain', { signal: ac.signal });
  } catch {
    // The client went away while the body was waiting to be sent.
  } finally {
    res.off('close', onClose);
  }
}

async function sleepUnlessGone(ms, res) {
  const ac = new AbortController();
  const onClose = () => ac.abort();
  res.once('close', onClose);
  try {
    await sleep(ms, undefined, { signal: ac.signal });
  } catch {
    // Woken early because the client closed the connection.
  } finally {
    res.off('close', onClose);
  }
}
