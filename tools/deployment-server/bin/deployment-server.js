#!/usr/bin/env node
// Starts the deployment server on 127.0.0.1 with the users and deployments of a
// data file, after building any archive that is missing or out of date.
import { pathToFileURL } from 'node:url';
import { parseArgs } from 'node:util';
import { prepareArchives } from '../src/archives.js';
import { createDeploymentServer } from '../src/server.js';
import { demoDataFile, loadServerData } from '../src/server-data.js';

const HOST = '127.0.0.1';
const USAGE = `usage: deployment-server [--port N] [--data FILE] [--show-passwords] [--quiet]
  --port N           port on 127.0.0.1 (default 8999; 0 picks a free one)
  --data FILE        data file, JSON or YAML (default: the demo data)
  --show-passwords   list the users with their passwords at start (for demo data)
  --quiet            do not log one line per request`;

function fail(message) {
  process.stderr.write(`deployment-server: ${message}\n`);
  process.exit(2);
}

let options;
try {
  options = parseArgs({
    options: {
      port: { type: 'string', default: '8999' },
      data: { type: 'string', default: demoDataFile },
      'show-passwords': { type: 'boolean', default: false },
      quiet: { type: 'boolean', default: false },
      help: { type: 'boolean', short: 'h', default: false },
    },
  }).values;
} catch (err) {
  fail(`${err.message}\n${USAGE}`);
}
if (options.help) {
  process.stdout.write(`${USAGE}\n`);
  process.exit(0);
}
if (!/^\d{1,5}$/.test(options.port) || Number(options.port) > 65535) fail(`--port takes a number from 0 to 65535, not "${options.port}"`);

// A stop asked for while archives are being built waits for the build, so no half-written file stays.
let server = null;
let stopping = false;
const stop = (signal) => {
  if (stopping) return;
  stopping = true;
  if (!server) return;
  server.close(() => {
    console.log(`deployment server stopped (${signal})`);
    process.exit(0);
  });
  server.closeAllConnections();
};
process.on('SIGTERM', () => stop('SIGTERM'));
process.on('SIGINT', () => stop('SIGINT'));

let data;
let archives;
try {
  data = loadServerData(options.data);
  archives = await prepareArchives(data);
} catch (err) {
  fail(err.message);
}
for (const file of archives.built) console.log(`built ${file}`);
if (stopping) process.exit(0);

const log = options.quiet ? () => {} : (line) => console.log(`[${new Date().toISOString()}] ${line}`);
server = createDeploymentServer(data, archives, { log });

server.once('error', (err) => fail(`cannot listen on ${HOST}:${options.port}: ${err.message}`));
server.listen(Number(options.port), HOST, () => {
  const { port } = server.address();
  console.log(`data file: ${data.dataFile}`);
  console.log(
    `users: ${data.users.map((u) => (options['show-passwords'] ? `${u.username} (password: ${u.password})` : u.username)).join(', ')}`,
  );
  console.log(`deployments: ${data.deployments.map((d) => d.name).join(', ')}`);
  for (const [name, file] of archives.shareFiles) console.log(`runtime files share: ${pathToFileURL(file).href} (${name})`);
  // Scripts wait for this line: keep its form.
  console.log(`deployment server listening on http://${HOST}:${port}`);
});

