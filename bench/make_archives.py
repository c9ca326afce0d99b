#!/usr/bin/env python3
"""Builds the benchmark archives (generated data, never committed) into the folder given.

typical.zip   ~327 MiB of content, ~171 MB zipped, ~2,000 files: a few large semi-compressible
              binaries, many small files, nested folders, PACK/ with the module executables.
bzip2.zip     the same kind of content, smaller, every entry BZIP2.
small.zip     20,000 small files in nested folders.
huge.zip      over 1 GiB of content, to show that memory does not grow with the archive.
many.zip      200,000 tiny files, to show that memory does not grow with the number of entries.
many-whole.zip  the same with the first entry's CRC-32 changed in its local header only: the
              streamed extraction gives way at once and the whole file is extracted again.
release-a.zip, release-b.zip  two releases of 2,000 files (~120 MB zipped): B has 60 files of A
              changed, 20 removed and 20 added.
plain.zip, descriptors.zip  one tree (a quarter of typical's) written with the sizes in the local
              headers, and as a streaming writer writes it, each entry's sizes in a data
              descriptor after its data.

An archive already present is kept (delete it to rebuild). Data are pseudo-random with a fixed
seed, so every run builds the same archives.
"""
import os
import random
import sys
import zipfile

MiB = 1024 * 1024


def semi_compressible(rng, size, random_share):
    """Bytes that deflate to about (random_share + a little) of their size."""
    out = bytearray()
    block = 4096
    words = [b"module", b"config", b"0x00", b"record", b"ORNEVALDIS", b"\x00\x00\x00\x01", b"data"]
    while len(out) < size:
        if rng.random() < random_share:
            out += rng.randbytes(block)
        else:
            out += b"".join(rng.choice(words) for _ in range(block // 5))[:block]
    return bytes(out[:size])


def text_like(rng, size):
    words = [b"the", b"launcher", b"deployment", b"value", b"=", b"\n", b"<item>", b"</item>",
             b"true", b"false", b"42", b"name", b"path"]
    parts = []
    length = 0
    while length < size:
        w = rng.choice(words)
        parts.append(w + b" ")
        length += len(w) + 1
    return b"".join(parts)[:size]


def write(path, entries, method):
    tmp = path + ".part"
    with zipfile.ZipFile(tmp, "w", compression=method, compresslevel=6 if method == zipfile.ZIP_DEFLATED else 9,
                         allowZip64=True) as archive:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            info.create_system = 3
            info.external_attr = ((0o40755 if name.endswith("/") else 0o100000 | mode) << 16)
            archive.writestr(info, data)
    os.replace(tmp, path)


def typical_entries(rng, scale=1.0):
    entries = [("PACK/", b"", 0o755)]
    # A few large binaries carry most of the bytes.
    large = [("PACK/Ornevaldis.Main.exe", 70), ("PACK/Ornevaldis.Compta.exe", 45),
             ("PACK/Ornevaldis.Stock.exe", 40), ("PACK/Ornevaldis.Paie.exe", 35),
             ("PACK/lib/core.dll", 45), ("PACK/lib/report.dll", 20), ("data/base.db", 20)]
    for name, mib in large:
        mode = 0o755 if name.endswith(".exe") else 0o644
        entries.append((name, semi_compressible(rng, int(mib * MiB * scale), 0.45), mode))
    # Many small and middle-sized files in nested folders.
    count = 0
    while count < int(1990 * scale):
        depth = rng.randint(1, 4)
        folder = "/".join(f"{rng.choice(['res', 'lang', 'img', 'cfg', 'plugins', 'doc'])}{rng.randint(0, 9)}"
                          for _ in range(depth))
        size = int(rng.choice([600, 2000, 8000, 30000, 90000]) * rng.uniform(0.5, 1.5))
        data = text_like(rng, size) if rng.random() < 0.7 else semi_compressible(rng, size, 0.4)
        entries.append((f"PACK/{folder}/file{count}.dat", data, 0o644))
        count += 1
    return entries


RELEASE_CHANGES = {"changed": range(0, 60), "removed": range(60, 80), "added": 20}


def release_entries(version):
    """Release A (version 0) or B (version 1) of the two-release case."""
    entries = [("PACK/", b"", 0o755)]
    for i in range(2000):
        if version == 1 and i in RELEASE_CHANGES["removed"]:
            continue
        seed = 10_000 + i + (100_000 if version == 1 and i in RELEASE_CHANGES["changed"] else 0)
        rng = random.Random(seed)
        entries.append((f"PACK/m{i % 20}/file{i}.bin",
                        semi_compressible(rng, rng.randint(20_000, 100_000), 0.9), 0o644))
    if version == 1:
        for i in range(RELEASE_CHANGES["added"]):
            rng = random.Random(200_000 + i)
            entries.append((f"PACK/new/file{i}.bin", semi_compressible(rng, rng.randint(20_000, 100_000), 0.9),
                            0o644))
    return entries


class Pipe:
    """A file seen as a pipe: zipfile then leaves each entry's sizes to a data descriptor."""

    def __init__(self, f):
        self.f = f

    def write(self, b):
        return self.f.write(b)

    def flush(self):
        self.f.flush()


def write_streamed(path, entries):
    tmp = path + ".part"
    with open(tmp, "wb") as f, zipfile.ZipFile(Pipe(f), "w", compression=zipfile.ZIP_DEFLATED) as archive:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.create_system = 3
            info.external_attr = ((0o40755 if name.endswith("/") else 0o100000 | mode) << 16)
            if name.endswith("/"):
                archive.writestr(info, data)
            else:
                info.compress_type = zipfile.ZIP_DEFLATED
                with archive.open(info, "w") as w:
                    w.write(data)
    os.replace(tmp, path)


def many_entries():
    return [(f"PACK/d{i % 100}/f{i}.txt", b"file %d\n" % i, 0o644) for i in range(200_000)]


def with_first_local_crc_changed(source, path):
    """A copy of the archive whose first local header disagrees with its central record."""
    with open(source, "rb") as f:
        data = bytearray(f.read())
    assert data[:4] == b"PK\x03\x04"
    data[14] ^= 0xFF  # the CRC-32's low byte
    tmp = path + ".part"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    builders = {
        "typical.zip": lambda: write(os.path.join(out, "typical.zip"),
                                     typical_entries(random.Random(1)), zipfile.ZIP_DEFLATED),
        "bzip2.zip": lambda: write(os.path.join(out, "bzip2.zip"),
                                   typical_entries(random.Random(2), scale=0.25), zipfile.ZIP_BZIP2),
        "small.zip": lambda: write(os.path.join(out, "small.zip"),
                                   [(f"PACK/d{i % 40}/s{i % 7}/f{i}.txt", text_like(random.Random(i), 500 + i % 3000),
                                     0o644) for i in range(20000)], zipfile.ZIP_DEFLATED),
        "huge.zip": lambda: write(os.path.join(out, "huge.zip"),
                                  [(f"PACK/part{i}.bin", semi_compressible(random.Random(100 + i), 96 * MiB, 0.9),
                                    0o644) for i in range(12)] + typical_entries(random.Random(3), scale=0.1),
                                  zipfile.ZIP_DEFLATED),
        "many.zip": lambda: write(os.path.join(out, "many.zip"), many_entries(), zipfile.ZIP_DEFLATED),
        "release-a.zip": lambda: write(os.path.join(out, "release-a.zip"), release_entries(0),
                                       zipfile.ZIP_DEFLATED),
        "release-b.zip": lambda: write(os.path.join(out, "release-b.zip"), release_entries(1),
                                       zipfile.ZIP_DEFLATED),
        "plain.zip": lambda: write(os.path.join(out, "plain.zip"), typical_entries(random.Random(4), scale=0.25),
                                   zipfile.ZIP_DEFLATED),
        "descriptors.zip": lambda: write_streamed(os.path.join(out, "descriptors.zip"),
                                                  typical_entries(random.Random(4), scale=0.25)),
        "many-whole.zip": lambda: with_first_local_crc_changed(build("many.zip"),
                                                               os.path.join(out, "many-whole.zip")),
    }

    def build(name):
        path = os.path.join(out, name)
        if not os.path.exists(path):
            print(f"bench: building {path}", flush=True)
            builders[name]()
        return path

    for name in sys.argv[2:] or list(builders):
        print(f"bench: {name}: {os.path.getsize(build(name)) / 1e6:.0f} MB", flush=True)


if __name__ == "__main__":
    main()
