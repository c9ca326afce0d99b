import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { after, before, describe, it } from 'node:test';
import { rawGet, startServer } from './support.js';

let server;
let archive;
before(async () => {
  server = await startServer();
  archive = await readFile(server.archives.deploymentArchives.get('DEFLATE'));
});
after(() => server.close());

const url = (name, query = '') => `${server.base}/api/launcher/deployment/${name}${query}`;

describe('ranges', () => {
  it('sends the validators and announces range support with the whole archive', async () => {
    const res = await rawGet(url('DEFLATE'));
    assert.equal(res.status, 200);
    assert.match(res.headers.etag, /^"[0-9a-f]+-[0-9a-f]+"$/);
    assert.ok(!Number.isNaN(Date.parse(res.headers['last-modified'])));
    assert.equal(res.headers['accept-ranges'], 'bytes');
    assert.deepEqual(res.body, archive);
  });

  it('answers Range and If-Range', async () => {
    const whole = await rawGet(url('DEFLATE'));
    const { etag } = whole.headers;
    const size = archive.length;
    // [what, request headers, query, expected status, expected part [start, end) or null for none]
    const cases = [
      ['an open range', { Range: 'bytes=100-' }, '', 206, [100, size]],
      ['a closed range', { Range: 'bytes=10-19' }, '', 206, [10, 20]],
      ['a range past the end, clipped', { Range: `bytes=10-${size + 50}` }, '', 206, [10, size]],
      ['a suffix range', { Range: 'bytes=-50' }, '', 206, [size - 50, size]],
      ['the last byte', { Range: `bytes=${size - 1}-` }, '', 206, [size - 1, size]],
      ['a start at the end', { Range: `bytes=${size}-` }, '', 416, null],
      ['several ranges: the whole file', { Range: 'bytes=0-1,5-6' }, '', 200, [0, size]],
      ['another unit: the whole file', { Range: 'items=0-1' }, '', 200, [0, size]],
      ['If-Range with the ETag', { Range: 'bytes=100-', 'If-Range': etag }, '', 206, [100, size]],
      ['If-Range with the date', { Range: 'bytes=100-', 'If-Range': whole.headers['last-modified'] }, '', 206, [100, size]],
      ['If-Range with another ETag', { Range: 'bytes=100-', 'If-Range': '"0-0"' }, '', 200, [0, size]],
      ['If-Range with a weak ETag', { Range: 'bytes=100-', 'If-Range': `W/${etag}` }, '', 200, [0, size]],
      ['ranges turned off by a flag', { Range: 'bytes=100-' }, '?noRanges=1', 200, [0, size]],
      ['a forced status', { Range: 'bytes=100-' }, '?status=500', 500, [0, size]],
    ];
    for (const [what, headers, query, status, part] of cases) {
      const res = await rawGet(url('DEFLATE', query), headers);
      assert.equal(res.status, status, what);
      assert.equal(res.complete, true, what);
      if (status === 416) {
        assert.equal(res.headers['content-range'], `bytes */${size}`, what);
        continue;
      }
      assert.deepEqual(res.body, archive.subarray(...part), what);
      assert.equal(res.headers['content-length'], String(part[1] - part[0]), what);
      if (status === 206) assert.equal(res.headers['content-range'], `bytes ${part[0]}-${part[1] - 1}/${size}`, what);
      else assert.equal(res.headers['content-range'], undefined, what);
    }
    assert.equal((await rawGet(url('DEFLATE', '?noRanges=1'))).headers['accept-ranges'], 'none');
  });

  it('cuts range answers with closeAfter (bytes of the answer) and closeAt (offset in the archive)', async () => {
    // [query, Range start or null, body bytes that arrive, complete]
    const cases = [
      ['?closeAfter=10', 100, 10, false],
      ['?closeAt=500', null, 500, false],
      ['?closeAt=500', 300, 200, false],
      ['?closeAt=500', 500, archive.length - 500, true],
      ['?closeAt=500&noRanges=1', 500, 500, false],
    ];
    for (const [query, start, arrive, complete] of cases) {
      const what = `${query} from ${start}`;
      const res = await rawGet(url('DEFLATE', query), start === null ? {} : { Range: `bytes=${start}-` });
      assert.equal(res.body.length, arrive, what);
      assert.equal(res.complete, complete, what);
      const from = res.status === 206 ? start : 0;
      assert.deepEqual(res.body, archive.subarray(from, from + arrive), what);
    }
  });

  it('resumes after a cut, unless the server ignores ranges or the archive changed', async () => {
    // [deployment, status of the resume, where its body starts]
    const cases = [
      ['CUT-ONCE', 206, 1000],
      ['CUT-ONCE-NO-RANGES', 200, 0],
      ['CUT-ONCE-CHANGING', 200, 0],
    ];
    for (const [name, status, from] of cases) {
      const first = await rawGet(url(name));
      assert.equal(first.body.length, 1000, name);
      assert.equal(first.complete, false, name);
      const resume = await rawGet(url(name), { Range: 'bytes=1000-', 'If-Range': first.headers.etag });
      assert.equal(resume.status, status, name);
      assert.equal(resume.complete, true, name);
      assert.deepEqual(Buffer.concat([first.body.subarray(0, from), resume.body]), archive, name);
    }
  });

  it('counts the archive bytes it sent, also of broken answers', async () => {
    const stats = async () => JSON.parse((await rawGet(`${server.base}/_stats`)).body.toString()).downloads;
    const before = await stats();
    await rawGet(url('STORED'), { Range: 'bytes=0-9' });
    await rawGet(url('STORED', '?closeAfter=500'));
    const after = await stats();
    assert.equal(after.requests - before.requests, 2);
    assert.equal(after.bodyBytes - before.bodyBytes, 510);
    assert.deepEqual(after.deployments.STORED, { requests: 2, bodyBytes: 510 });
  });
});
