import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import http from 'node:http';
import { after, before, describe, it } from 'node:test';
import { postGraphQL, rawGet, signIn, startServer } from './support.js';

let server;
let archiveSize;
before(async () => {
  server = await startServer();
  archiveSize = (await stat(server.archives.deploymentArchives.get('DEFLATE'))).size;
});
after(() => server.close());

const download = (name) => `/api/launcher/deployment/${name}`;

describe('download faults', () => {
  // The same faults, chosen in the data file, by query flags or by the path prefix.
  const cases = [
    { how: 'data file', fault: 'noLength', path: download('NO-LENGTH') },
    { how: 'query flag', fault: 'noLength', path: `${download('DEFLATE')}?noLength=1` },
    { how: 'data file', fault: 'closeAfter', path: download('CLOSED-MIDWAY'), cut: 1000 },
    { how: 'query flag', fault: 'closeAfter', path: `${download('DEFLATE')}?closeAfter=10`, cut: 10 },
    { how: 'path prefix', fault: 'closeAfter', path: `/_fault/closeAfter=0${download('DEFLATE')}`, cut: 0 },
    { how: 'data file', fault: 'status+html', path: download('STATUS-404-HTML'), status: 404, html: true },
    { how: 'query flag', fault: 'status', path: `${download('DEFLATE')}?status=401`, status: 401 },
    { how: 'data file', fault: 'status', path: download('STATUS-500'), status: 500 },
    { how: 'path prefix', fault: 'status+html', path: `/_fault/status=500&html=1${download('DEFLATE')}`, status: 500, html: true },
  ];
  for (const c of cases) {
    it(`${c.fault} from the ${c.how}`, async () => {
      const res = await rawGet(`${server.base}${c.path}`);
      assert.equal(res.status, c.status ?? 200);
      if (c.fault === 'noLength') {
        assert.equal(res.headers['content-length'], undefined);
        assert.equal(res.body.length, archiveSize);
        assert.equal(res.complete, true);
      } else if (c.cut !== undefined) {
        // Headers announce the whole archive, then the connection breaks after `cut` bytes.
        assert.equal(res.headers['content-length'], String(archiveSize));
        assert.equal(res.body.length, c.cut);
        assert.equal(res.complete, false);
      } else if (c.html) {
        assert.match(res.headers['content-type'], /^text\/html/);
        assert.equal(res.headers['content-length'], String(res.body.length));
        assert.match(res.body.toString(), /^<!DOCTYPE html>/);
      } else {
        // A forced status keeps the archive as the body.
        assert.equal(res.headers['content-length'], String(archiveSize));
        assert.equal(res.body.subarray(0, 4).toString('latin1'), 'PK\x03\x04');
      }
    });
  }

  it('throttle sends the body intact', async () => {
    const res = await rawGet(`${server.base}${download('THROTTLED')}`);
    assert.equal(res.complete, true);
    assert.deepEqual(res.body, await readFile(server.archives.deploymentArchives.get('THROTTLED')));
  });

  it('throttle holds the rest of the body back', async () => {
    // At 100 bytes/s in 10-byte pieces, the first bytes to arrive are a small part of the archive.
    const first = await new Promise((resolve, reject) => {
      const req = http.get(`${server.base}${download('DEFLATE')}?throttle=100&chunkSize=10`, { agent: false }, (res) => {
        res.once('data', (piece) => {
          resolve(piece);
          req.destroy();
        });
      });
      req.on('error', (err) => (err.code === 'ECONNRESET' ? undefined : reject(err)));
    });
    assert.ok(first.length < archiveSize / 4, `first piece of ${first.length} bytes`);
  });

  it('delay holds the headers back', async () => {
    await assert.rejects(fetch(`${server.base}${download('DEFLATE')}?delayMs=60000`, { signal: AbortSignal.timeout(300) }), { name: 'TimeoutError' });
    // The server is still answering other requests.
    assert.equal((await rawGet(`${server.base}/ping`)).status, 204);
  });

  it('refuses an unknown or malformed flag with 400', async () => {
    for (const query of ['closeAfterBytes=1', 'status=99', 'throttle=0', 'html=maybe']) {
      const res = await rawGet(`${server.base}${download('DEFLATE')}?${query}`);
      assert.equal(res.status, 400, query);
    }
  });
});

describe('GraphQL and ping faults', () => {
  it('applies a user\'s faults from the data file to that user\'s answers', async () => {
    const html = await postGraphQL(server.base, signIn('html-page', 'secret'));
    assert.equal(html.status, 200);
    assert.match(html.contentType, /^text\/html/);
    assert.match(html.text, /^<!DOCTYPE html>/);

    const refused = await postGraphQL(server.base, signIn('refused-401', 'secret'));
    assert.equal(refused.status, 401);

    // The status changes, the body stays the real answer.
    const failed = await postGraphQL(server.base, signIn('status-500', 'secret'));
    assert.equal(failed.status, 500);
    assert.equal(failed.json.data.launcherAuthenticateUser.success, true);

    const plain = await postGraphQL(server.base, signIn('tester', 'secret'));
    assert.equal(plain.status, 200);
  });

  it('applies request flags on /graphql, also behind a base URL with the fault prefix', async () => {
    const viaQuery = await postGraphQL(server.base, signIn('tester', 'secret'), { path: '/graphql?status=401' });
    assert.equal(viaQuery.status, 401);
    const viaPrefix = await postGraphQL(server.base, signIn('tester', 'secret'), { path: '/_fault/html=1/graphql' });
    assert.match(viaPrefix.text, /^<!DOCTYPE html>/);
  });

  it('a slow user delays the answer', async () => {
    await assert.rejects(
      fetch(`${server.base}/graphql`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(signIn('slow', 'secret')),
        signal: AbortSignal.timeout(300),
      }),
      { name: 'TimeoutError' },
    );
  });

  it('ping takes a forced status and an HTML page', async () => {
    assert.equal((await rawGet(`${server.base}/ping?status=500`)).status, 500);
    const html = await rawGet(`${server.base}/_fault/html/ping`);
    assert.equal(html.status, 200);
    assert.match(html.body.toString(), /^<!DOCTYPE html>/);
  });
});
