// The HTTP side of the server: GraphQL endpoint, ping, archive download and a
// small stand-in page for the web portal. Every answer goes through the fault
// layer, so a data file or a request flag can make any endpoint misbehave.
import { stat } from 'node:fs/promises';
import http from 'node:http';
import { GraphQLError } from 'graphql';
import { createHandler } from 'graphql-http';
import { mergeFaults, parseFaultFlags, sendWithFaults } from './faults.js';
import { fileAnswer } from './ranges.js';
import { createGraphQLApi } from './schema.js';

const MAX_BODY_BYTES = 1024 * 1024;
const DEPLOYMENT_PREFIX = '/api/launcher/deployment/';
const PORTAL_PREFIX = '/zeph/';
const FAULT_PREFIX = '/_fault/';
const STATS_PATH = '/_stats';
// Parameters of a GraphQL GET request, which are not fault flags.
const GRAPHQL_PARAMS = new Set(['query', 'variables', 'operationName', 'extensions']);

class HttpError extends Error {
  constructor(status, message) {
    super(message);
    this.status = status;
  }
}

/**
 * @param {ReturnType<import('./server-data.js').checkServerData>} data
 * @param {{deploymentArchives: Map<string, string>}} archives
 * @param {{log?: (line: string) => void}} [options]
 * @returns {http.Server}
 */
export function createDeploymentServer(data, archives, { log = () => {} } = {}) {
  const api = createGraphQLApi(data);
  const graphqlHandler = createHandler({
    schema: api.schema,
    rootValue: api.rootValue,
    context: (req) => req.context,
    formatError: hideVariableValues,
  });
  const deployments = new Map(data.deployments.map((d) => [d.name, d]));
  // Archive bytes sent since the start, for benchmarks that measure what a download cost the server.
  const stats = { requests: 0, bodyBytes: 0, deployments: {} };
  // Downloads started per deployment, for the firstRequests fault.
  const started = new Map();

  const server = http.createServer(async (req, res) => {
    // Only the path is ever logged: a query string could carry GraphQL variables.
    let note = '';
    let download = null;
    try {
      const { pathname, flags } = splitUrl(req.url);
      if (pathname === '/graphql') {
        const result = await answerGraphQL(req, flags);
        note = result.note;
        await sendWithFaults(res, result.answer, result.faults);
      } else if (pathname === '/ping') {
        requireMethod(req, 'GET');
        await sendWithFaults(res, { status: 204 }, mergeFaults(data.faults.ping, parseFlags(flags, false)));
      } else if (pathname.startsWith(DEPLOYMENT_PREFIX)) {
        requireMethod(req, 'GET');
        const name = decodePathPart(pathname.slice(DEPLOYMENT_PREFIX.length));
        const deployment = deployments.get(name);
        let faults = mergeFaults(data.faults.download, deployment?.faults, parseFlags(flags, false));
        const attempt = (started.get(name) ?? 0) + 1;
        started.set(name, attempt);
        if (faults.firstRequests !== undefined && attempt > faults.firstRequests) {
          // What the server is (its range support, its ETags) stays; the misbehaviour stops.
          faults = { noRanges: faults.noRanges, freshEtag: faults.freshEtag };
        }
        if (!deployment) {
          await sendWithFaults(res, textAnswer(404, `Unknown deployment "${name}"\n`), faults);
        } else {
          const file = archives.deploymentArchives.get(name);
          const { size, mtimeMs, mtime } = await stat(file);
          const headers = {
            'Content-Type': 'application/zip',
            'Content-Disposition': `attachment; filename="${encodeURIComponent(name)}.zip"`,
          };
          // A forced status or an HTML page replaces the archive answer, so no range applies to it.
          const ranges = !faults.noRanges && !faults.html && !faults.status;
          const { answer, range } = fileAnswer(req, { path: file, size, mtimeMs, mtime }, headers, { ranges, freshEtag: !!faults.freshEtag });
          download = { name, range, bodyBytes: 0 };
          await sendWithFaults(res, answer, faults, download);
        }
      } else if (pathname === STATS_PATH) {
        requireMethod(req, 'GET');
        await sendWithFaults(res, jsonAnswer({ downloads: stats }), {});
      } else if (pathname.startsWith(PORTAL_PREFIX) && req.method === 'GET') {
        await sendWithFaults(res, portalPage(decodePathPart(pathname.slice(PORTAL_PREFIX.length))), parseFlags(flags, false));
      } else {
        await sendWithFaults(res, textAnswer(404, 'Not found\n'), {});
      }
    } catch (err) {
      if (err instanceof HttpError && !res.headersSent) {
        await sendWithFaults(res, textAnswer(err.status, `${err.message}\n`), {});
      } else if (!res.headersSent) {
        log(`error while answering ${req.method} ${pathOf(req.url)}: ${err.message}`);
        await sendWithFaults(res, textAnswer(500, 'Internal server error\n'), {});
      } else {
        log(`error while sending ${req.method} ${pathOf(req.url)}: ${err.message}`);
        res.destroy();
      }
    } finally {
      if (download) {
        stats.requests += 1;
        stats.bodyBytes += download.bodyBytes;
        const own = (stats.deployments[download.name] ??= { requests: 0, bodyBytes: 0 });
        own.requests += 1;
        own.bodyBytes += download.bodyBytes;
        note = ` (${download.range ? `range ${download.range}, ` : ''}${download.bodyBytes} body bytes)`;
      }
      const outcome = res.writableEnded ? String(res.statusCode) : `${res.headersSent ? res.statusCode : '-'} (connection closed early)`;
      log(`${req.method} ${pathOf(req.url)}${note} -> ${outcome}`);
    }
  });

  async function answerGraphQL(req, flags) {
    const body = req.method === 'POST' ? await readBody(req) : null;
    // The resolvers note the user named in the request; that user's faults then apply.
    const context = { username: null };
    const [text, init] = await graphqlHandler({
      method: req.method,
      url: req.url,
      headers: req.headers,
      body,
      raw: req,
      context,
    });
    const { username } = context;
    return {
      note: username === null ? '' : ` (user ${JSON.stringify(username)})`,
      answer: { status: init.status, headers: { ...init.headers }, body: Buffer.from(text ?? '', 'utf8') },
      faults: mergeFaults(data.faults.graphql, username === null ? {} : api.findUserFaults(username), parseFlags(flags, true)),
    };
  }

  return server;
}

/**
 * Separates the optional "/_fault/<flags>" prefix and the query string from the path.
 * The prefix lets a client whose paths are fixed (it only appends "/graphql" or
 * "/ping" to a base URL) still ask for faults, by using a base URL that ends in it.
 */
function splitUrl(rawUrl) {
  const url = new URL(rawUrl, 'http://127.0.0.1');
  let pathname = url.pathname;
  const flags = new URLSearchParams();
  if (pathname.startsWith(FAULT_PREFIX)) {
    const end = pathname.indexOf('/', FAULT_PREFIX.length);
    const segment = end < 0 ? pathname.slice(FAULT_PREFIX.length) : pathname.slice(FAULT_PREFIX.length, end);
    for (const [k, v] of new URLSearchParams(decodePathPart(segment))) flags.append(k, v);
    pathname = end < 0 ? '/' : pathname.slice(end);
  }
  for (const [k, v] of url.searchParams) flags.append(k, v);
  return { pathname, flags };
}

function parseFlags(flags, forGraphQL) {
  const own = new URLSearchParams([...flags].filter(([k]) => !(forGraphQL && GRAPHQL_PARAMS.has(k))));
  try {
    return parseFaultFlags(own);
  } catch (err) {
    throw new HttpError(400, err.message);
  }
}

function requireMethod(req, method) {
  if (req.method !== method) throw new HttpError(405, `Use ${method} here`);
}

function decodePathPart(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    throw new HttpError(400, 'Malformed percent-encoding in the path');
  }
}

function pathOf(rawUrl) {
  const q = rawUrl.indexOf('?');
  return q < 0 ? rawUrl : rawUrl.slice(0, q);
}

async function readBody(req) {
  const pieces = [];
  let size = 0;
  for await (const piece of req) {
    size += piece.length;
    if (size > MAX_BODY_BYTES) throw new HttpError(413, `Request body larger than ${MAX_BODY_BYTES} bytes`);
    pieces.push(piece);
  }
  return Buffer.concat(pieces).toString('utf8');
}

function textAnswer(status, text) {
  return { status, headers: { 'Content-Type': 'text/plain; charset=utf-8' }, body: Buffer.from(text, 'utf8') };
}

function jsonAnswer(value) {
  return { status: 200, headers: { 'Content-Type': 'application/json' }, body: Buffer.from(`${JSON.stringify(value)}\n`, 'utf8') };
}

function portalPage(name) {
  const escaped = name.replace(/[&<>"']/g, (c) => `&#${c.charCodeAt(0)};`);
  const html =
    `<!DOCTYPE html>\n<html><head><meta charset="utf-8"><title>ZEPH portal - ${escaped}</title></head>\n` +
    `<body><h1>ZEPH portal</h1><p>Demo portal page of the deployment <b>${escaped}</b>.</p></body></html>\n`;
  return { status: 200, headers: { 'Content-Type': 'text/html; charset=utf-8' }, body: Buffer.from(html, 'utf8') };
}

/**
 * GraphQL's message for a variable of the wrong type quotes the value it got,
 * which for the password variable would send the password back. Keep the
 * variable's name and drop the value.
 */
function hideVariableValues(err) {
  const match = /^(Variable "\$[^"]*" got invalid value)/.exec(err.message);
  if (!match || !(err instanceof GraphQLError)) return err;
  return new GraphQLError(`${match[1]} (value not shown).`, {
    nodes: err.nodes,
    source: err.source,
    positions: err.positions,
    path: err.path,
    extensions: err.extensions,
  });
}
