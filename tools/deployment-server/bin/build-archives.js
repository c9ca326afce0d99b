#!/usr/bin/env node
// Builds the archives of one or more data files (default: the demo data and the
// test data). Quick when nothing changed: an archive is rebuilt only when its
// source folder did.
import { prepareArchives } from '../src/archives.js';
import { demoDataFile, loadServerData, testDataFile } from '../src/server-data.js';

const files = process.argv.length > 2 ? process.argv.slice(2) : [demoDataFile, testDataFile];
try {
  for (const file of files) {
    const data = loadServerData(file);
    const { built } = await prepareArchives(data);
    console.log(`${data.dataFile}: ${built.length === 0 ? 'archives up to date' : `built ${built.length} archive(s)`} in ${data.outputDir}`);
  }
} catch (err) {
  process.stderr.write(`build-archives: ${err.message}\n`);
  process.exit(1);
}
