import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import path from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';
import { testDataFile } from '../src/server-data.js';

const script = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../../script/server');

/** Starts script/server and resolves with the process, its output so far and its base URL. */
async function startScript(args) {
  const child = spawn(script, args, { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  child.stderr.on('data', (piece) => (output += piece));
  const base = await new Promise((resolve, reject) => {
    child.stdout.on('data', (piece) => {
      output += piece;
      const m = /deployment server listening on (http:\/\/127\.0\.0\.1:\d+)\n/.exec(output);
      if (m) resolve(m[1]);
    });
    child.once('exit', (code) => reject(new Error(`script/server ended with ${code}:\n${output}`)));
  });
  return { child, base, output: () => output };
}

describe('script/server', () => {
  it('serves the data file on 127.0.0.1, never prints its passwords, and stops cleanly on SIGTERM', async () => {
    const { child, base, output } = await startScript(['--port', '0', '--data', testDataFile]);
    assert.equal((await fetch(`${base}/ping`)).status, 204);
    const signIn = await fetch(`${base}/graphql`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ query: 'query ($u: String!, $p: String!) { launcherAuthenticateUser(username: $u, password: $p) { success } }', variables: { u: 'tester', p: 'secret' } }),
    });
    assert.equal((await signIn.json()).data.launcherAuthenticateUser.success, true);

    child.kill('SIGTERM');
    const [code] = await once(child, 'exit');
    assert.equal(code, 0);
    assert.match(output(), /users: tester, tricky/);
    assert.match(output(), /POST \/graphql \(user "tester"\) -> 200/);
    assert.doesNotMatch(output(), /secret/);
  });

  it('refuses a bad port before starting', async () => {
    const child = spawn(script, ['--port', 'eighty'], { stdio: 'ignore' });
    const [code] = await once(child, 'exit');
    assert.notEqual(code, 0);
  });
});
