import assert from 'node:assert/strict';
import { readFile, stat } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { rawGet, startServer } from './support.js';

let server;
before(async () => {
  server = await startServer();
});
after(() => server.close());

describe('ping', () => {
  it('answers 204 with an empty body', async () => {
    const res = await rawGet(`${server.base}/ping`);
    assert.equal(res.status, 204);
    assert.equal(res.body.length, 0);
  });
});

describe('archive download', () => {
  for (const name of ['DEFLATE', 'BZIP2', 'ZIP64', 'NOT-A-ZIP']) {
    it(`sends the archive of ${name} from disk with its exact Content-Length`, async () => {
      const file = server.archives.deploymentArchives.get(name);
      const res = await rawGet(`${server.base}/api/launcher/deployment/${name}`);
      assert.equal(res.status, 200);
      assert.equal(res.headers['content-length'], String((await stat(file)).size));
      assert.equal(res.complete, true);
      assert.deepEqual(res.body, await readFile(file));
    });
  }

  it('answers 404 for a deployment the data does not hold', async () => {
    const res = await rawGet(`${server.base}/api/launcher/deployment/deflate`);
    assert.equal(res.status, 404);
    assert.match(res.body.toString(), /Unknown deployment "deflate"/);
  });
});

describe('other paths', () => {
  it('serves a stand-in portal page and 404 elsewhere', async () => {
    const portal = await rawGet(`${server.base}/zeph/DEFLATE`);
    assert.equal(portal.status, 200);
    assert.match(portal.body.toString(), /ZEPH portal.*DEFLATE/s);
    assert.equal((await rawGet(`${server.base}/api/launcher/other`)).status, 404);
  });

  it('refuses a method that the path does not take', async () => {
    const res = await fetch(`${server.base}/ping`, { method: 'POST' });
    assert.equal(res.status, 405);
  });
});
