"""Writes the tree that every writer packs (tests/deployments/zip_writers_test.cpp describes the
same tree): nested and empty folders, non-ASCII names, names with a space, files of a few KiB and
one of 1 MiB that compresses well."""

import os
import sys


def pattern(length):
    return bytes((i * 131 + (i >> 5)) % 251 for i in range(length))


FILES = {
    "readme.txt": "".join(f"Line {i:03d} of the readme.\n" for i in range(120)).encode(),
    "with space.txt": b"a name with a space\n" * 100,
    "données/été.txt": "été, naïve café\n".encode() * 200,
    "nested/deeper/deepest/leaf.bin": pattern(5000),
    "data/large.bin": pattern(4096) * 256,
}
EMPTY_FOLDERS = ["nested/empty", "empty folder"]

if __name__ == "__main__":
    root = sys.argv[1]
    for name, data in FILES.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    for name in EMPTY_FOLDERS:
        os.makedirs(os.path.join(root, name), exist_ok=True)
