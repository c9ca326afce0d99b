// Loads and checks the data file (JSON or YAML) that describes the users, the
// deployments and the fault settings of one server run. Every path in the file
// is relative to the file's own folder; the result holds absolute paths only.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import YAML from 'yaml';
import { parseFaultSettings } from './faults.js';

const toolDir = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

/** The demo data that `script/server` and `script/run` use by default. */
export const demoDataFile = path.join(toolDir, 'demo', 'server-data.yaml');

/** Data with special archives and misbehaving users and deployments, for tests. */
export const testDataFile = path.join(toolDir, 'test-data', 'server-data.yaml');

const COMPRESSIONS = new Set(['deflate', 'bzip2', 'store']);
const TOP_LEVEL_KEYS = new Set([
  'deploymentTtlMinutes',
  'isReferenceType',
  'outputDir',
  'users',
  'deployments',
  'runtimeFiles',
  'faults',
]);
const USER_KEYS = new Set(['username', 'password', 'lang', 'deployments', 'authorizedApplications', 'faults']);
const DEPLOYMENT_KEYS = new Set([
  'name',
  'isAlive',
  'isReference',
  'warning',
  'description',
  'authorizedApplications',
  'environmentsVariables',
  'token',
  'applicationsUrl',
  'folder',
  'archive',
  'compression',
  'zip64',
  'faults',
]);
const GLOBAL_FAULT_KEYS = new Set(['graphql', 'ping', 'download']);

export class DataFileError extends Error {}

/**
 * Reads a data file and returns the checked server data.
 * @param {string} file path of a .json, .yaml or .yml file
 */
export function loadServerData(file) {
  const dataFile = path.resolve(file);
  let text;
  try {
    text = readFileSync(dataFile, 'utf8');
  } catch (err) {
    throw new DataFileError(`cannot read data file ${dataFile}: ${err.message}`);
  }
  let raw;
  try {
    raw = /\.json$/i.test(dataFile) ? JSON.parse(text) : YAML.parse(text);
  } catch (err) {
    throw new DataFileError(`data file ${dataFile} is not valid ${/\.json$/i.test(dataFile) ? 'JSON' : 'YAML'}: ${err.message}`);
  }
  return checkServerData(raw, dataFile);
}

/**
 * Checks parsed data; `dataFile` gives the folder that relative paths start from.
 * @param {unknown} raw
 * @param {string} dataFile
 */
export function checkServerData(raw, dataFile) {
  const where = (at) => `data file ${dataFile}: ${at}`;
  const fail = (at, problem) => {
    throw new DataFileError(`${where(at)} ${problem}`);
  };
  const baseDir = path.dirname(dataFile);
  const resolve = (p) => path.resolve(baseDir, p);

  if (!isObject(raw)) fail('the top level', 'must be an object');
  rejectUnknownKeys(raw, TOP_LEVEL_KEYS, 'the top level', fail);

  const ttl = raw.deploymentTtlMinutes ?? 1440;
  if (!Number.isInteger(ttl) || ttl < 0 || ttl > 2 ** 31 - 1) fail('deploymentTtlMinutes', 'must be a whole number of minutes');

  const isReferenceType = raw.isReferenceType ?? 'Boolean';
  if (isReferenceType !== 'Boolean' && isReferenceType !== 'String') fail('isReferenceType', 'must be "Boolean" or "String"');

  const outputDir = raw.outputDir !== undefined
    ? resolve(requireText(raw.outputDir, 'outputDir', fail))
    : path.join(toolDir, 'generated', `${path.basename(dataFile).replace(/\.[^.]*$/, '')}-${shortHash(dataFile)}`);

  if (!Array.isArray(raw.deployments)) fail('deployments', 'must be a list');
  const deployments = raw.deployments.map((d, i) => checkDeployment(d, `deployments[${i}]`, { fail, resolve, isReferenceType }));
  const names = new Set();
  for (const d of deployments) {
    if (names.has(d.name)) fail('deployments', `name "${d.name}" appears twice`);
    names.add(d.name);
  }

  if (!Array.isArray(raw.users) || raw.users.length === 0) fail('users', 'must be a non-empty list');
  const users = raw.users.map((u, i) => checkUser(u, `users[${i}]`, { fail, names }));
  const usernames = new Set();
  for (const u of users) {
    if (usernames.has(u.username)) fail('users', `username "${u.username}" appears twice`);
    usernames.add(u.username);
  }

  let runtimeFiles = null;
  if (raw.runtimeFiles !== undefined) {
    const r = raw.runtimeFiles;
    if (!isObject(r)) fail('runtimeFiles', 'must be an object');
    rejectUnknownKeys(r, new Set(['folder', 'archiveName']), 'runtimeFiles', fail);
    runtimeFiles = {
      folder: requireFolder(resolve(requireText(r.folder, 'runtimeFiles.folder', fail)), 'runtimeFiles.folder', fail),
      archiveName: r.archiveName === undefined ? 'launcher-required-files.zip' : requireFileName(r.archiveName, 'runtimeFiles.archiveName', fail),
    };
  }

  const faults = { graphql: {}, ping: {}, download: {} };
  if (raw.faults !== undefined) {
    if (!isObject(raw.faults)) fail('faults', 'must be an object');
    rejectUnknownKeys(raw.faults, GLOBAL_FAULT_KEYS, 'faults', fail);
    for (const key of GLOBAL_FAULT_KEYS) {
      if (raw.faults[key] !== undefined) faults[key] = checkFaults(raw.faults[key], `faults.${key}`, fail);
    }
  }

  return { dataFile, outputDir, deploymentTtlMinutes: ttl, isReferenceType, users, deployments, runtimeFiles, faults };
}

function checkDeployment(d, at, { fail, resolve, isReferenceType }) {
  if (!isObject(d)) fail(at, 'must be an object');
  rejectUnknownKeys(d, DEPLOYMENT_KEYS, at, fail);
  const name = requireText(d.name, `${at}.name`, fail);
  if (name === '') fail(`${at}.name`, 'must not be empty');

  const isReference = d.isReference ?? false;
  if (isReferenceType === 'Boolean' ? typeof isReference !== 'boolean' : !['boolean', 'string'].includes(typeof isReference)) {
    fail(`${at}.isReference`, isReferenceType === 'Boolean' ? 'must be true or false' : 'must be a boolean or a text');
  }
  for (const key of ['warning', 'description', 'token']) {
    if (d[key] !== undefined && d[key] !== null && typeof d[key] !== 'string') fail(`${at}.${key}`, 'must be a text or null');
  }
  if (d.isAlive !== undefined && d.isAlive !== null && typeof d.isAlive !== 'boolean') fail(`${at}.isAlive`, 'must be true, false or null');

  const textList = (value, key) => {
    if (value === undefined) return [];
    if (!Array.isArray(value) || !value.every((v) => typeof v === 'string')) fail(`${at}.${key}`, 'must be a list of texts');
    return value;
  };

  let applicationsUrl = null;
  if (d.applicationsUrl !== undefined && d.applicationsUrl !== null) {
    if (!isObject(d.applicationsUrl)) fail(`${at}.applicationsUrl`, 'must be an object');
    rejectUnknownKeys(d.applicationsUrl, new Set(['ZEPH']), `${at}.applicationsUrl`, fail);
    const zeph = d.applicationsUrl.ZEPH;
    if (zeph === undefined || zeph === null) {
      applicationsUrl = { ZEPH: null };
    } else {
      if (!isObject(zeph) || (zeph.url !== null && typeof zeph.url !== 'string')) fail(`${at}.applicationsUrl.ZEPH`, 'must be an object with a text url');
      applicationsUrl = { ZEPH: { url: zeph.url } };
    }
  }

  if ((d.folder === undefined) === (d.archive === undefined)) fail(at, 'needs exactly one of "folder" (built into a ZIP archive) or "archive" (served as it is)');
  let source;
  if (d.folder !== undefined) {
    const compression = d.compression ?? 'deflate';
    if (!COMPRESSIONS.has(compression)) fail(`${at}.compression`, 'must be "deflate", "bzip2" or "store"');
    if (d.zip64 !== undefined && typeof d.zip64 !== 'boolean') fail(`${at}.zip64`, 'must be true or false');
    source = {
      kind: 'folder',
      folder: requireFolder(resolve(requireText(d.folder, `${at}.folder`, fail)), `${at}.folder`, fail),
      compression,
      zip64: d.zip64 ?? false,
    };
  } else {
    if (d.compression !== undefined || d.zip64 !== undefined) fail(at, '"compression" and "zip64" apply to a "folder" only');
    const file = resolve(requireText(d.archive, `${at}.archive`, fail));
    if (!existsSync(file) || !statSync(file).isFile()) fail(`${at}.archive`, `is not a file: ${file}`);
    source = { kind: 'archive', file };
  }

  return {
    record: {
      name,
      isAlive: d.isAlive ?? true,
      isReference,
      warning: d.warning ?? null,
      description: d.description ?? null,
      authorizedApplications: textList(d.authorizedApplications, 'authorizedApplications'),
      environmentsVariables: textList(d.environmentsVariables, 'environmentsVariables'),
      token: d.token ?? null,
      applicationsUrl,
    },
    name,
    source,
    faults: d.faults === undefined ? {} : checkFaults(d.faults, `${at}.faults`, fail),
  };
}

function checkUser(u, at, { fail, names }) {
  if (!isObject(u)) fail(at, 'must be an object');
  rejectUnknownKeys(u, USER_KEYS, at, fail);
  const username = requireText(u.username, `${at}.username`, fail);
  const password = requireText(u.password, `${at}.password`, fail);
  let deployments = null;
  if (u.deployments !== undefined) {
    if (!Array.isArray(u.deployments)) fail(`${at}.deployments`, 'must be a list of deployment names');
    for (const n of u.deployments) {
      if (!names.has(n)) fail(`${at}.deployments`, `names an unknown deployment "${n}"`);
    }
    deployments = new Set(u.deployments);
  }
  let authorizedApplications = null;
  if (u.authorizedApplications !== undefined) {
    if (!Array.isArray(u.authorizedApplications) || !u.authorizedApplications.every((v) => typeof v === 'string')) {
      fail(`${at}.authorizedApplications`, 'must be a list of texts');
    }
    authorizedApplications = new Set(u.authorizedApplications);
  }
  if (u.lang !== undefined && u.lang !== null && typeof u.lang !== 'string') fail(`${at}.lang`, 'must be a text');
  return {
    username,
    password,
    lang: u.lang ?? 'en',
    deployments,
    authorizedApplications,
    faults: u.faults === undefined ? {} : checkFaults(u.faults, `${at}.faults`, fail),
  };
}

function checkFaults(value, at, fail) {
  if (!isObject(value)) fail(at, 'must be an object');
  try {
    return parseFaultSettings(value);
  } catch (err) {
    fail(at, err.message);
  }
}

function rejectUnknownKeys(obj, known, at, fail) {
  for (const key of Object.keys(obj)) {
    if (!known.has(key)) fail(at, `has an unknown member "${key}" (known: ${[...known].join(', ')})`);
  }
}

function requireText(value, at, fail) {
  if (typeof value !== 'string') fail(at, 'must be a text');
  return value;
}

function requireFileName(value, at, fail) {
  requireText(value, at, fail);
  if (value === '' || value.includes('/') || value.includes('\\') || value === '.' || value === '..') fail(at, 'must be a plain file name');
  return value;
}

function requireFolder(dir, at, fail) {
  if (!existsSync(dir) || !statSync(dir).isDirectory()) fail(at, `is not a folder: ${dir}`);
  return dir;
}

function isObject(value) {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function shortHash(text) {
  return createHash('sha256').update(text).digest('hex').slice(0, 8);
}
