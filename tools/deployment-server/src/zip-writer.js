// Writes a folder as a ZIP archive. Every file entry uses the chosen method
// (stored, Deflate or BZIP2) even when it does not make the entry smaller, so that
// a test archive really exercises that method. Unix permissions go into each
// entry's external attributes, which is how the execute bit of the module
// programs reaches the installed deployment; they are normalised to 755 (owner
// may execute) or 644, so the archive does not depend on the local umask. File contents are streamed: a file
// is never held in memory as a whole.
import { spawn } from 'node:child_process';
import { createReadStream } from 'node:fs';
import { lstat, open, readdir } from 'node:fs/promises';
import path from 'node:path';
import { Duplex, PassThrough, Transform } from 'node:stream';
import { pipeline } from 'node:stream/promises';
import zlib from 'node:zlib';

const METHOD = { store: 0, deflate: 8, bzip2: 12 };
const MADE_BY_UNIX = (3 << 8) | 63;
const FLAG_UTF8 = 1 << 11;
const U32_MAX = 0xffffffff;
const U16_MAX = 0xffff;
// Entries this large may not fit 32-bit sizes once compressed: give them ZIP64 fields.
const ZIP64_ENTRY_THRESHOLD = 0xffff0000;

/**
 * @param {string} folder folder whose content becomes the archive's entries
 * @param {string} outFile archive to write (replaced if it exists)
 * @param {{compression?: 'store'|'deflate'|'bzip2', zip64?: boolean}} options
 *   zip64 forces ZIP64 fields and end records even for a small archive
 * @returns {Promise<{entries: number}>}
 */
export async function writeZipFromFolder(folder, outFile, { compression = 'deflate', zip64 = false } = {}) {
  if (!(compression in METHOD)) throw new Error(`unknown compression "${compression}"`);
  const items = await listFolder(folder);
  const out = await open(outFile, 'w');
  try {
    let pos = 0;
    const write = async (buf) => {
      await out.write(buf, 0, buf.length, pos);
      pos += buf.length;
    };
    const central = [];
    for (const item of items) {
      const entry = {
        name: item.name,
        isDir: item.isDir,
        mode: item.mode,
        dos: dosDateTime(item.mtime),
        method: item.isDir ? METHOD.store : METHOD[compression],
        zip64: zip64 || item.size >= ZIP64_ENTRY_THRESHOLD,
        offset: pos,
        crc: 0,
        csize: 0,
        usize: 0,
      };
      const header = localHeader(entry);
      await write(header);
      if (!item.isDir) {
        const dataStart = pos;
        const counted = await writeCompressed(item.path, compression, write);
        entry.crc = counted.crc;
        entry.usize = counted.usize;
        entry.csize = pos - dataStart;
        if (!entry.zip64 && (entry.csize >= U32_MAX || entry.usize >= U32_MAX)) {
          throw new Error(`${item.name}: grew past 4 GiB after its header was written; set zip64 for this archive`);
        }
        // The sizes and checksum are known only now: patch them into the local header.
        const patched = localHeader(entry);
        await out.write(patched, 0, patched.length, entry.offset);
      }
      central.push(entry);
    }

    const cdStart = pos;
    for (const entry of central) await write(centralHeader(entry));
    const cdSize = pos - cdStart;
    const needZip64End = zip64 || central.length >= U16_MAX || cdStart >= U32_MAX || cdSize >= U32_MAX;
    if (needZip64End) {
      const end64Offset = pos;
      await write(zip64EndRecord(central.length, cdSize, cdStart));
      await write(zip64EndLocator(end64Offset));
    }
    await write(endRecord(needZip64End ? U16_MAX : central.length, needZip64End ? U32_MAX : cdSize, needZip64End ? U32_MAX : cdStart));
    return { entries: central.length };
  } finally {
    await out.close();
  }
}

/** Files and folders under `folder`, parents first, names sorted, paths with "/". */
async function listFolder(folder) {
  const items = [];
  const walk = async (dir, prefix) => {
    const names = (await readdir(dir)).sort();
    for (const n of names) {
      const full = path.join(dir, n);
      const st = await lstat(full);
      const name = prefix + n;
      if (st.isDirectory()) {
        items.push({ name: `${name}/`, path: full, isDir: true, mode: 0o040755, mtime: st.mtime, size: 0 });
        await walk(full, `${name}/`);
      } else if (st.isFile()) {
        items.push({ name, path: full, isDir: false, mode: st.mode & 0o100 ? 0o100755 : 0o100644, mtime: st.mtime, size: st.size });
      } else {
        throw new Error(`${full}: only plain files and folders can go into an archive`);
      }
    }
  };
  await walk(folder, '');
  return items;
}

async function writeCompressed(file, compression, write) {
  let crc = 0;
  let usize = 0;
  const tap = new Transform({
    transform(chunk, _enc, done) {
      crc = crc32(chunk, crc);
      usize += chunk.length;
      done(null, chunk);
    },
  });
  const { stream, finished } = compressor(compression);
  await pipeline(createReadStream(file), tap, stream, async (source) => {
    for await (const chunk of source) await write(chunk);
  });
  await finished;
  return { crc, usize };
}

// CRC-32 (IEEE), table-driven; zlib.crc32 would need Node.js 20.15 or later.
const CRC_TABLE = Uint32Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(buf, previous) {
  let c = ~previous >>> 0;
  for (let i = 0; i < buf.length; i++) c = CRC_TABLE[(c ^ buf[i]) & 0xff] ^ (c >>> 8);
  return ~c >>> 0;
}

function compressor(compression) {
  if (compression === 'store') return { stream: new PassThrough(), finished: Promise.resolve() };
  if (compression === 'deflate') return { stream: zlib.createDeflateRaw({ level: 9 }), finished: Promise.resolve() };
  // BZIP2 entries hold a complete bzip2 stream, which is what the bzip2 program writes.
  const child = spawn('bzip2', ['-c', '-9'], { stdio: ['pipe', 'pipe', 'inherit'] });
  const finished = new Promise((resolve, reject) => {
    child.once('error', (err) => reject(new Error(`cannot run bzip2 (install the Debian package "bzip2"): ${err.message}`)));
    child.once('close', (code) => (code === 0 ? resolve() : reject(new Error(`bzip2 failed with exit code ${code}`))));
  });
  finished.catch(() => {});
  return { stream: Duplex.from({ writable: child.stdin, readable: child.stdout }), finished };
}

function versionNeeded(entry) {
  if (entry.method === METHOD.bzip2) return 46;
  if (entry.zip64) return 45;
  return entry.isDir || entry.method === METHOD.store ? 10 : 20;
}

function flags(entry) {
  return /[^\x20-\x7e]/.test(entry.name) ? FLAG_UTF8 : 0;
}

function localHeader(entry) {
  const name = Buffer.from(entry.name, 'utf8');
  const extra = entry.zip64 ? zip64Extra([entry.usize, entry.csize]) : Buffer.alloc(0);
  const b = Buffer.alloc(30);
  b.writeUInt32LE(0x04034b50, 0);
  b.writeUInt16LE(versionNeeded(entry), 4);
  b.writeUInt16LE(flags(entry), 6);
  b.writeUInt16LE(entry.method, 8);
  b.writeUInt16LE(entry.dos.time, 10);
  b.writeUInt16LE(entry.dos.date, 12);
  b.writeUInt32LE(entry.crc >>> 0, 14);
  b.writeUInt32LE(entry.zip64 ? U32_MAX : entry.csize, 18);
  b.writeUInt32LE(entry.zip64 ? U32_MAX : entry.usize, 22);
  b.writeUInt16LE(name.length, 26);
  b.writeUInt16LE(extra.length, 28);
  return Buffer.concat([b, name, extra]);
}

function centralHeader(entry) {
  const name = Buffer.from(entry.name, 'utf8');
  const offsetTooBig = entry.offset >= U32_MAX;
  const useZip64 = entry.zip64 || offsetTooBig;
  const extra = useZip64 ? zip64Extra([entry.usize, entry.csize, entry.offset]) : Buffer.alloc(0);
  const b = Buffer.alloc(46);
  b.writeUInt32LE(0x02014b50, 0);
  b.writeUInt16LE(MADE_BY_UNIX, 4);
  b.writeUInt16LE(Math.max(versionNeeded(entry), useZip64 ? 45 : 0), 6);
  b.writeUInt16LE(flags(entry), 8);
  b.writeUInt16LE(entry.method, 10);
  b.writeUInt16LE(entry.dos.time, 12);
  b.writeUInt16LE(entry.dos.date, 14);
  b.writeUInt32LE(entry.crc >>> 0, 16);
  b.writeUInt32LE(useZip64 ? U32_MAX : entry.csize, 20);
  b.writeUInt32LE(useZip64 ? U32_MAX : entry.usize, 24);
  b.writeUInt16LE(name.length, 28);
  b.writeUInt16LE(extra.length, 30);
  b.writeUInt16LE(0, 32); // comment length
  b.writeUInt16LE(0, 34); // disk number
  b.writeUInt16LE(0, 36); // internal attributes
  b.writeUInt32LE(((entry.mode << 16) | (entry.isDir ? 0x10 : 0)) >>> 0, 38);
  b.writeUInt32LE(useZip64 ? U32_MAX : entry.offset, 42);
  return Buffer.concat([b, name, extra]);
}

function zip64Extra(values) {
  const b = Buffer.alloc(4 + 8 * values.length);
  b.writeUInt16LE(0x0001, 0);
  b.writeUInt16LE(8 * values.length, 2);
  values.forEach((v, i) => b.writeBigUInt64LE(BigInt(v), 4 + 8 * i));
  return b;
}

function zip64EndRecord(count, cdSize, cdStart) {
  const b = Buffer.alloc(56);
  b.writeUInt32LE(0x06064b50, 0);
  b.writeBigUInt64LE(44n, 4); // size of the rest of this record
  b.writeUInt16LE(MADE_BY_UNIX, 12);
  b.writeUInt16LE(45, 14);
  b.writeUInt32LE(0, 16); // this disk
  b.writeUInt32LE(0, 20); // disk with the central directory
  b.writeBigUInt64LE(BigInt(count), 24);
  b.writeBigUInt64LE(BigInt(count), 32);
  b.writeBigUInt64LE(BigInt(cdSize), 40);
  b.writeBigUInt64LE(BigInt(cdStart), 48);
  return b;
}

function zip64EndLocator(end64Offset) {
  const b = Buffer.alloc(20);
  b.writeUInt32LE(0x07064b50, 0);
  b.writeUInt32LE(0, 4);
  b.writeBigUInt64LE(BigInt(end64Offset), 8);
  b.writeUInt32LE(1, 16); // total disks
  return b;
}

function endRecord(count, cdSize, cdStart) {
  const b = Buffer.alloc(22);
  b.writeUInt32LE(0x06054b50, 0);
  b.writeUInt16LE(0, 4);
  b.writeUInt16LE(0, 6);
  b.writeUInt16LE(count, 8);
  b.writeUInt16LE(count, 10);
  b.writeUInt32LE(cdSize, 12);
  b.writeUInt32LE(cdStart, 16);
  b.writeUInt16LE(0, 20);
  return b;
}

function dosDateTime(date) {
  const year = Math.min(Math.max(date.getFullYear(), 1980), 2107);
  return {
    time: (date.getHours() << 11) | (date.getMinutes() << 5) | Math.floor(date.getSeconds() / 2),
    date: ((year - 1980) << 9) | ((date.getMonth() + 1) << 5) | date.getDate(),
  };
}
