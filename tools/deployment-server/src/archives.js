// Builds the ZIP archives that the server hands out from the folders named in
// the data file, into the data's output folder. An archive is rebuilt only when
// it is missing or its source folder changed since it was built (a stamp file
// beside it records what it was built from). Archives are written to a
// temporary name first and renamed into place, so a reader never sees half of one.
import { createHash } from 'node:crypto';
import { mkdir, readFile, readdir, rename, rm, stat, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { writeZipFromFolder } from './zip-writer.js';

// Raise when the archive layout changes, so that older builds are redone.
const WRITER_VERSION = 1;

/**
 * Makes sure every archive of the data exists and is current.
 * @param {ReturnType<import('./server-data.js').checkServerData>} data
 * @returns {Promise<{deploymentArchives: Map<string, string>, shareDir: string, shareFiles: Map<string, string>, built: string[]}>}
 */
export async function prepareArchives(data) {
  const built = [];
  const deploymentArchives = new Map();
  const deploymentsDir = path.join(data.outputDir, 'deployments');
  for (const [index, d] of data.deployments.entries()) {
    if (d.source.kind === 'archive') {
      deploymentArchives.set(d.name, d.source.file);
      continue;
    }
    const file = path.join(deploymentsDir, `${index}-${safeFileName(d.name)}.zip`);
    if (await buildIfStale(d.source.folder, file, { compression: d.source.compression, zip64: d.source.zip64 })) built.push(file);
    deploymentArchives.set(d.name, file);
  }

  // The folder stands for the server host's "tools" file share.
  const shareDir = path.join(data.outputDir, 'share', 'tools');
  const shareFiles = new Map();
  if (data.runtimeFiles) {
    const file = path.join(shareDir, data.runtimeFiles.archiveName);
    if (await buildIfStale(data.runtimeFiles.folder, file, { compression: 'deflate', zip64: false })) built.push(file);
    shareFiles.set(data.runtimeFiles.archiveName, file);
  }
  return { deploymentArchives, shareDir, shareFiles, built };
}

async function buildIfStale(folder, file, options) {
  const stampFile = `${file}.stamp`;
  const fingerprint = await folderFingerprint(folder, options);
  const [previous, archiveThere] = await Promise.all([
    readFile(stampFile, 'utf8').catch(() => null),
    stat(file).then((s) => s.isFile(), () => false),
  ]);
  if (archiveThere && previous === fingerprint) return false;

  await mkdir(path.dirname(file), { recursive: true });
  const partial = `${file}.partial-${process.pid}`;
  try {
    await writeZipFromFolder(folder, partial, options);
    await rename(partial, file);
  } catch (err) {
    await rm(partial, { force: true });
    throw new Error(`cannot build ${file} from ${folder}: ${err.message}`);
  }
  await writeFile(stampFile, fingerprint);
  return true;
}

/** What the archive depends on: the options and each entry's name, size, mode and time. */
async function folderFingerprint(folder, options) {
  const hash = createHash('sha256');
  hash.update(JSON.stringify({ WRITER_VERSION, folder, ...options }));
  const walk = async (dir, prefix) => {
    for (const entry of (await readdir(dir, { withFileTypes: true })).sort((a, b) => (a.name < b.name ? -1 : 1))) {
      const full = path.join(dir, entry.name);
      const st = await stat(full);
      hash.update(`\n${prefix}${entry.name}\t${st.size}\t${st.mode}\t${st.mtimeMs}`);
      if (entry.isDirectory()) await walk(full, `${prefix}${entry.name}/`);
    }
  };
  await walk(folder, '');
  return hash.digest('hex');
}

function safeFileName(name) {
  return name.replace(/[^A-Za-z0-9._-]/g, '_').slice(0, 80);
}
