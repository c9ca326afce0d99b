import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { cp, mkdtemp, readFile, rm, utimes, writeFile } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import yauzl from 'yauzl';
import { prepareArchives } from '../src/archives.js';
import { demoDataFile, loadServerData, testDataFile } from '../src/server-data.js';

const MODULES = ['PACK/Daveno.exe', 'PACK/MORLAN.exe', 'PACK/TELLIC.exe', 'PACK/VESTRA.exe'];
const RUNTIME_FILES = [
  'AccessibleMarshal.dll', 'breakpadinjector.dll', 'd3dcompiler_47.dll', 'freebl3.dll', 'icudt56.dll',
  'icuin56.dll', 'icuuc56.dll', 'lgpllibs.dll', 'libEGL.dll', 'libGLESv2.dll', 'mozglue.dll', 'nss3.dll',
  'nssckbi.dll', 'nssdbm3.dll', 'sandboxbroker.dll', 'softokn3.dll', 'xul.dll', 'plugin-container.exe',
  'plugin-hang-ui.exe', 'omni.ja',
];
const ZIP_METHOD = { store: 0, deflate: 8, bzip2: 12 };

/** Central directory entries as an independent reader (yauzl) sees them. */
function readEntries(file) {
  return new Promise((resolve, reject) => {
    yauzl.open(file, { lazyEntries: true }, (err, zip) => {
      if (err) return reject(err);
      const entries = [];
      zip.on('entry', (e) => {
        entries.push({
          name: e.fileName,
          method: e.compressionMethod,
          mode: e.externalFileAttributes >>> 16,
          zip64Extra: e.extraFields.some((f) => f.id === 0x0001),
        });
        zip.readEntry();
      });
      zip.on('end', () => resolve(entries));
      zip.on('error', reject);
      zip.readEntry();
    });
  });
}

const sourceFolder = path.join(path.dirname(demoDataFile), 'deployment');
let testArchives;
let demoArchives;
let scratch;
before(async () => {
  testArchives = await prepareArchives(loadServerData(testDataFile));
  demoArchives = await prepareArchives(loadServerData(demoDataFile));
  scratch = await mkdtemp(path.join(os.tmpdir(), 'deployment-server-archives-'));
});
after(() => rm(scratch, { recursive: true, force: true }));

describe('deployment archives', () => {
  for (const [name, compression] of [['DEFLATE', 'deflate'], ['BZIP2', 'bzip2'], ['STORED', 'store'], ['ZIP64', 'deflate']]) {
    it(`${name}: every file entry uses ${compression}, modules keep the execute bit, contents match the folder`, async () => {
      const file = testArchives.deploymentArchives.get(name);
      const entries = await readEntries(file);
      assert.deepEqual(entries.map((e) => e.name), ['PACK/', ...MODULES, 'README.txt']);
      for (const e of entries) {
        if (e.name.endsWith('/')) {
          assert.equal(e.mode, 0o040755, e.name);
        } else {
          assert.equal(e.method, ZIP_METHOD[compression], e.name);
          assert.equal(e.mode, MODULES.includes(e.name) ? 0o100755 : 0o100644, e.name);
          // Debian's unzip decompresses (BZIP2 included) and checks the CRC.
          assert.deepEqual(execFileSync('unzip', ['-p', file, e.name]), await readFile(path.join(sourceFolder, e.name)));
        }
      }
      assert.equal(entries.every((e) => e.zip64Extra), name === 'ZIP64');
      const bytes = await readFile(file);
      const hasZip64End = bytes.includes(Buffer.from([0x50, 0x4b, 0x06, 0x06])) && bytes.includes(Buffer.from([0x50, 0x4b, 0x06, 0x07]));
      assert.equal(hasZip64End, name === 'ZIP64');
    });
  }

  it('every demo deployment holds the four modules', async () => {
    for (const file of demoArchives.deploymentArchives.values()) {
      const names = (await readEntries(file)).map((e) => e.name);
      for (const m of MODULES) assert.ok(names.includes(m), `${file} lacks ${m}`);
    }
  });

  it('the runtime files archive holds the twenty runtime files at its top level', async () => {
    const file = demoArchives.shareFiles.get('launcher-required-files.zip');
    assert.equal(path.basename(path.dirname(file)), 'tools');
    const names = (await readEntries(file)).map((e) => e.name);
    assert.deepEqual(names.sort(), [...RUNTIME_FILES].sort());
  });

  it('is rebuilt only when its source folder changes', async () => {
    const folder = path.join(scratch, 'content');
    await cp(sourceFolder, folder, { recursive: true });
    const dataFile = path.join(scratch, 'data.json');
    await writeFile(dataFile, JSON.stringify({ users: [{ username: 'u', password: 'p' }], deployments: [{ name: 'D', folder: 'content' }], outputDir: 'out' }));

    assert.equal((await prepareArchives(loadServerData(dataFile))).built.length, 1);
    assert.equal((await prepareArchives(loadServerData(dataFile))).built.length, 0);
    await writeFile(path.join(folder, 'README.txt'), 'changed\n');
    const later = new Date(Date.now() + 5000);
    await utimes(path.join(folder, 'README.txt'), later, later);
    const { built, deploymentArchives } = await prepareArchives(loadServerData(dataFile));
    assert.equal(built.length, 1);
    assert.equal(execFileSync('unzip', ['-p', deploymentArchives.get('D'), 'README.txt']).toString(), 'changed\n');
  });
});

describe('demo modules', () => {
  it('start from an extracted archive and record the user, never the password', async () => {
    const deploymentDir = path.join(scratch, 'MY-DEPLOYMENT');
    execFileSync('unzip', ['-q', testArchives.deploymentArchives.get('DEFLATE'), '-d', deploymentDir]);
    const stateHome = path.join(scratch, 'state');
    const env = { ...process.env, XDG_STATE_HOME: stateHome };
    const outputs = MODULES.map((m) =>
      execFileSync(path.join(deploymentDir, m), ['--usr', 'demo user', '--pwd', 'p4ss word'], { env }).toString(),
    );
    const log = await readFile(path.join(stateHome, 'ornevaldis-demo', 'modules.log'), 'utf8');
    for (const [i, m] of ['Daveno', 'MORLAN', 'TELLIC', 'VESTRA'].entries()) {
      assert.match(outputs[i], new RegExp(`${m} started in deployment MY-DEPLOYMENT for user 'demo user' \\(password given: yes\\)`));
    }
    assert.equal(log.trim().split('\n').length, 4);
    assert.doesNotMatch(outputs.join('') + log, /p4ss/);
  });
});
