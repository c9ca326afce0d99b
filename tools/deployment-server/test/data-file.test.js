import assert from 'node:assert/strict';
import { mkdtemp, mkdir, rm, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { DataFileError, checkServerData, loadServerData } from '../src/server-data.js';

let dir;
let dataFile;
before(async () => {
  dir = await mkdtemp(path.join(os.tmpdir(), 'deployment-server-data-'));
  await mkdir(path.join(dir, 'content'));
  dataFile = path.join(dir, 'data.yaml');
});
after(() => rm(dir, { recursive: true, force: true }));

const valid = () => ({
  users: [{ username: 'u', password: 'p', deployments: ['D'] }],
  deployments: [{ name: 'D', folder: 'content', faults: { closeAfter: 10 } }],
});

describe('data file', () => {
  it('reads YAML and JSON alike, with paths relative to the file and defaults filled in', async () => {
    await writeFile(dataFile, 'users:\n  - { username: u, password: p }\ndeployments:\n  - { name: D, folder: content }\n');
    await writeFile(path.join(dir, 'data.json'), JSON.stringify(valid()));
    const fromYaml = loadServerData(dataFile);
    const fromJson = loadServerData(path.join(dir, 'data.json'));
    for (const data of [fromYaml, fromJson]) {
      assert.equal(data.deployments[0].source.folder, path.join(dir, 'content'));
      assert.equal(data.deploymentTtlMinutes, 1440);
      assert.equal(data.deployments[0].record.isReference, false);
    }
    assert.deepEqual(fromJson.deployments[0].faults, { closeAfter: 10 });
  });

  const broken = [
    ['a misspelt member', (d) => (d.deployments[0].isRefrence = true), /unknown member "isRefrence"/],
    ['a deployment with neither folder nor archive', (d) => delete d.deployments[0].folder, /exactly one of "folder"/],
    ['a folder that does not exist', (d) => (d.deployments[0].folder = 'missing'), /is not a folder/],
    ['a user granted an unknown deployment', (d) => (d.users[0].deployments = ['E']), /unknown deployment "E"/],
    ['two deployments of one name', (d) => d.deployments.push({ ...d.deployments[0] }), /appears twice/],
    ['an unknown fault', (d) => (d.deployments[0].faults = { dropAfter: 1 }), /unknown fault "dropAfter"/],
    ['a status outside HTTP', (d) => (d.deployments[0].faults = { status: 99 }), /status code/],
    ['an unknown compression', (d) => (d.deployments[0].compression = 'lzma'), /"deflate", "bzip2" or "store"/],
  ];
  for (const [what, change, message] of broken) {
    it(`refuses ${what}, naming the place`, () => {
      const raw = valid();
      change(raw);
      assert.throws(() => checkServerData(raw, dataFile), (err) => err instanceof DataFileError && message.test(err.message) && err.message.includes(dataFile));
    });
  }
});
