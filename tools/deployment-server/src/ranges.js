// Partial downloads of an archive: the validators (ETag, Last-Modified) that a
// client sends back in If-Range, and the choice between a 206 with one byte
// range, a 416 for a range past the end and the whole file with 200.

let freshCounter = 0;

/**
 * The validators of a file on disk: a strong ETag made of its size and
 * modification time, and that time as an HTTP date. `fresh` makes the ETag
 * unique to this answer, as if the file had changed since the last request.
 * @param {{size: number, mtimeMs: number, mtime: Date}} info
 */
export function fileValidators(info, { fresh = false } = {}) {
  const base = `${info.size.toString(16)}-${Math.floor(info.mtimeMs).toString(16)}`;
  const suffix = fresh ? `-${(++freshCounter).toString(16)}` : '';
  return { etag: `"${base}${suffix}"`, lastModified: info.mtime.toUTCString() };
}

/**
 * Reads a Range header for a file of `size` bytes. Only a single range of the
 * "bytes" unit is taken: "bytes=N-", "bytes=N-M" or a suffix "bytes=-S".
 * Anything else (several ranges, another unit, a malformed value) is ignored,
 * which the protocol allows: the whole file is sent.
 * @returns {{kind: 'none'} | {kind: 'unsatisfiable'} | {kind: 'range', start: number, end: number}}
 *   `end` is inclusive.
 */
export function parseRange(header, size) {
  if (typeof header !== 'string') return { kind: 'none' };
  const match = /^\s*bytes\s*=\s*(\d*)\s*-\s*(\d*)\s*$/i.exec(header);
  if (!match || (match[1] === '' && match[2] === '')) return { kind: 'none' };
  if (match[1] === '') {
    const suffix = Number(match[2]);
    if (suffix === 0 || size === 0) return { kind: 'unsatisfiable' };
    return { kind: 'range', start: Math.max(0, size - suffix), end: size - 1 };
  }
  const start = Number(match[1]);
  const last = match[2] === '' ? Infinity : Number(match[2]);
  if (!Number.isSafeInteger(start) || last < start) return { kind: 'none' };
  if (start >= size) return { kind: 'unsatisfiable' };
  return { kind: 'range', start, end: Math.min(last, size - 1) };
}

/**
 * Whether an If-Range header still names the file as it is: an exact (strong)
 * match of the ETag, or of the Last-Modified date. No header counts as a match.
 */
export function ifRangeHolds(header, validators) {
  if (header === undefined) return true;
  const value = header.trim();
  if (value.startsWith('"')) return value === validators.etag;
  if (value.startsWith('W/')) return false; // weak tags never allow a range
  return value === validators.lastModified;
}

/**
 * The answer for a GET of a file, honouring Range and If-Range unless ranges
 * are turned off (then the whole file, and "Accept-Ranges: none").
 * @param {import('node:http').IncomingMessage} req
 * @param {{path: string, size: number, mtimeMs: number, mtime: Date}} file
 * @param {Record<string, string>} headers the headers of a whole-file answer
 * @param {{ranges: boolean, freshEtag: boolean}} options
 */
export function fileAnswer(req, file, headers, { ranges, freshEtag }) {
  const validators = fileValidators(file, { fresh: freshEtag });
  const common = {
    ...headers,
    ETag: validators.etag,
    'Last-Modified': validators.lastModified,
    'Accept-Ranges': ranges ? 'bytes' : 'none',
  };
  const whole = { status: 200, headers: common, file: { path: file.path, size: file.size } };
  if (!ranges) return { answer: whole, range: null };
  const range = parseRange(req.headers.range, file.size);
  if (range.kind === 'none' || !ifRangeHolds(req.headers['if-range'], validators)) return { answer: whole, range: null };
  if (range.kind === 'unsatisfiable') {
    return {
      answer: {
        status: 416,
        headers: { 'Content-Type': 'text/plain; charset=utf-8', 'Content-Range': `bytes */${file.size}`, 'Accept-Ranges': 'bytes' },
        body: Buffer.from(`Range not satisfiable: the archive has ${file.size} bytes\n`, 'utf8'),
      },
      range: 'unsatisfiable',
    };
  }
  return {
    answer: {
      status: 206,
      headers: { ...common, 'Content-Range': `bytes ${range.start}-${range.end}/${file.size}` },
      file: { path: file.path, size: range.end - range.start + 1, start: range.start },
    },
    range: `${range.start}-${range.end}`,
  };
}
