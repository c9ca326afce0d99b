"""Packs a folder with Python's zipfile (Deflate, a record for every folder) into a file, or with
"-" to standard output, which a pipe makes a stream that cannot seek (data descriptors)."""

import os
import sys
import zipfile

root, target = sys.argv[1], sys.argv[2]
output = sys.stdout.buffer if target == "-" else target
with zipfile.ZipFile(output, "w", zipfile.ZIP_DEFLATED) as archive:
    for folder, folders, files in os.walk(root):
        folders.sort()
        relative = os.path.relpath(folder, root)
        if relative != ".":
            archive.write(folder, relative.replace(os.sep, "/") + "/")
        for name in sorted(files):
            path = os.path.join(folder, name)
            archive.write(path, os.path.relpath(path, root).replace(os.sep, "/"))
