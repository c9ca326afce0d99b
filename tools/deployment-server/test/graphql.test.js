import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { deploymentsQuery, postGraphQL, signIn, startServer } from './support.js';

let server;
before(async () => {
  server = await startServer();
});
after(() => server.close());

describe('sign-in', () => {
  const cases = [
    { what: 'a valid pair', username: 'tester', password: 'secret', success: true },
    { what: 'a password with quote, backslash, line break and accents', username: 'tricky', password: 'qu"ote back\\slash\nligne été', success: true },
    { what: 'a wrong password', username: 'tester', password: 'Secret', success: false },
    { what: 'an unknown user', username: 'nobody', password: 'secret', success: false },
    { what: 'a password with a trailing space', username: 'tester', password: 'secret ', success: false },
  ];
  for (const c of cases) {
    it(`answers success ${c.success} for ${c.what}`, async () => {
      const { status, json } = await postGraphQL(server.base, signIn(c.username, c.password));
      assert.equal(status, 200);
      assert.equal(json.errors, undefined);
      const answer = json.data.launcherAuthenticateUser;
      assert.equal(answer.success, c.success);
      assert.equal(answer.errorType, c.success ? null : 'invalid_cred');
      // The password is never sent back.
      assert.equal(answer.password, null);
    });
  }
});

describe('deployments query', () => {
  it('answers the time-to-live and every field of the user\'s deployments, in the data\'s order', async () => {
    const { status, json } = await postGraphQL(server.base, deploymentsQuery('tester', 'secret'), { accept: 'application/json, text/plain, */*' });
    assert.equal(status, 200);
    assert.equal(json.errors, undefined);
    const result = json.data.getAvailableDeploymentsForUser;
    assert.equal(result.launcherDeploymentTTLMinutes, 60);
    assert.deepEqual(
      result.availableDeployments.map((d) => d.name),
      server.data.deployments.map((d) => d.name),
    );
    assert.deepEqual(result.availableDeployments[0], {
      name: 'DEFLATE',
      isAlive: true,
      isReference: true,
      warning: null,
      description: null,
      authorizedApplications: ['KV_VESTRA', 'KV_MORLAN', 'KV_TELLIC', 'KV_DAVENO', 'ZEPH'],
      environmentsVariables: ['DEPLOYMENT_STAGE=prod-eu'],
      token: null,
      applicationsUrl: { ZEPH: { url: 'http://127.0.0.1:8999/zeph/DEFLATE' } },
    });
    assert.equal(result.availableDeployments.filter((d) => d.isReference).length, 1);
  });

  it('limits a user to the deployments and modules granted in the data', async () => {
    const { json } = await postGraphQL(server.base, deploymentsQuery('limited', 'secret'));
    const list = json.data.getAvailableDeploymentsForUser.availableDeployments;
    assert.deepEqual(list.map((d) => [d.name, d.authorizedApplications]), [['DEFLATE', ['KV_VESTRA']], ['BZIP2', ['KV_VESTRA']]]);
  });

  it('answers a GraphQL error, not a list, for wrong credentials', async () => {
    const { status, json } = await postGraphQL(server.base, deploymentsQuery('tester', 'wrong'));
    assert.equal(status, 200);
    assert.equal(json.errors.length, 1);
    assert.match(json.errors[0].message, /credentials/i);
    assert.equal(json.data.getAvailableDeploymentsForUser, null);
  });
});

describe('documents the schema rejects', () => {
  const cases = [
    { what: 'an unknown field', body: { query: '{ launcherAuthenticateUser(username: "a", password: "b") { success colour } }' }, message: /Cannot query field "colour"/ },
    { what: 'a missing required argument', body: { query: '{ launcherAuthenticateUser(username: "a") { success } }' }, message: /argument "password" of type "String!" is required/ },
    { what: 'a variable typed against the schema', body: { query: 'query ($u: Int!, $p: String!) { launcherAuthenticateUser(username: $u, password: $p) { success } }', variables: { u: 1, p: 'x' } }, message: /Variable "\$u" of type "Int!" used in position expecting type "String!"/ },
    { what: 'a syntax error', body: { query: '{ launcherAuthenticateUser(' }, message: /Syntax Error/ },
  ];
  for (const c of cases) {
    it(`answers the standard errors list for ${c.what}`, async () => {
      const { json } = await postGraphQL(server.base, c.body);
      assert.equal(json.data, undefined);
      assert.match(json.errors[0].message, c.message);
    });
  }

  it('does not quote a password variable of the wrong type back', async () => {
    const body = { ...signIn('tester', 'x'), variables: { username: 'tester', password: 987654321 } };
    const { text, json } = await postGraphQL(server.base, body);
    assert.match(json.errors[0].message, /Variable "\$password" got invalid value/);
    assert.doesNotMatch(text, /987654321/);
  });
});
