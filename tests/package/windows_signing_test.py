#!/usr/bin/env python3
"""script/windows/sign with a throwaway certificate made here by openssl: a Windows program and a
Windows Installer package signed with it pass `osslsigncode verify` against its authority, a copy
with one byte changed does not, a wrong password signs nothing, no certificate leaves the files
as they were, and the password shows in no output.

Usage: windows_signing_test.py --program FILE.exe --package FILE.msi"""

import argparse
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
SIGN = ROOT / "script" / "windows" / "sign"
PASSWORD = "throwaway pass 7F3k"


def run(*command, env=None, cwd=None):
    return subprocess.run(command, env=env, cwd=cwd, capture_output=True, text=True)


def make_certificate(folder):
    """A certificate authority and a code-signing certificate it issued, as PKCS#12 with
    PASSWORD in a file of its own."""
    steps = [
        ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
         "-keyout", "ca.key", "-out", "ca.pem", "-subj", "/CN=Throwaway test authority",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-addext", "keyUsage=critical,keyCertSign"],
        ["openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key",
         "-out", "signer.csr", "-subj", "/CN=Throwaway test signer"],
        ["openssl", "x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
         "-CAcreateserial", "-days", "2", "-out", "signer.pem", "-extfile", "signer.ext"],
        ["openssl", "pkcs12", "-export", "-out", "signer.p12", "-inkey", "signer.key",
         "-in", "signer.pem", "-certfile", "ca.pem", "-passout", "file:password"],
    ]
    (folder / "signer.ext").write_text(
        "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\n"
        "extendedKeyUsage=codeSigning\n")
    (folder / "password").write_text(PASSWORD + "\n")
    for step in steps:
        result = run(*step, cwd=folder)
        if result.returncode != 0:
            sys.exit(f"openssl failed: {' '.join(step)}\n{result.stderr}")


def signing_environment(folder, password_file):
    env = dict(os.environ)
    env["LAUNCHER_SIGNING_PKCS12"] = str(folder / "signer.p12")
    env["LAUNCHER_SIGNING_PASSWORD_FILE"] = str(password_file)
    env.pop("LAUNCHER_SIGNING_TIMESTAMP_URL", None)
    return env


def verified(folder, file):
    return run("osslsigncode", "verify", "-CAfile", str(folder / "ca.pem"), "-in", str(file))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--package", required=True)
    args = parser.parse_args()

    faults = []

    def expect(condition, what):
        print(("  ok: " if condition else "  FAILED: ") + what)
        if not condition:
            faults.append(what)

    with tempfile.TemporaryDirectory() as scratch:
        folder = pathlib.Path(scratch)
        make_certificate(folder)
        files = [folder / "program.exe", folder / "package.msi"]
        shutil.copyfile(args.program, files[0])
        shutil.copyfile(args.package, files[1])
        originals = [file.read_bytes() for file in files]

        # No certificate: nothing signed, and said so.
        env = dict(os.environ)
        for name in ("LAUNCHER_SIGNING_PKCS12", "LAUNCHER_SIGNING_PASSWORD_FILE"):
            env.pop(name, None)
        result = run(str(SIGN), *map(str, files), env=env)
        expect(result.returncode == 0 and "left unsigned" in result.stderr,
               "without a certificate it says that it leaves the files unsigned")
        expect([file.read_bytes() for file in files] == originals, "and changes nothing")

        # A wrong password: nothing signed, and no password shown.
        (folder / "wrong").write_text("not the password\n")
        result = run(str(SIGN), *map(str, files), env=signing_environment(folder, folder / "wrong"))
        expect(result.returncode != 0, "a wrong password fails")
        expect([file.read_bytes() for file in files] == originals, "and changes nothing")
        expect("not the password" not in result.stdout + result.stderr, "and shows no password")

        result = run(str(SIGN), *map(str, files), env=signing_environment(folder, folder / "password"))
        expect(result.returncode == 0, "the certificate signs both files")
        expect(PASSWORD not in result.stdout + result.stderr, "the password shows in no output")
        for file in files:
            expect(verified(folder, file).returncode == 0,
                   f"osslsigncode verify accepts the signed {file.suffix} against the authority")
            # One byte inside what the signature covers: of a program, one in the middle; of a
            # package, whose file also holds unused sectors, one of its string table (the
            # product's name).
            changed = bytearray(file.read_bytes())
            at = changed.find(b"Ornevaldis") if file.suffix == ".msi" else len(changed) // 2
            expect(at > 0, f"the {file.suffix} has a byte to change")
            changed[at] ^= 0x01
            tampered = file.with_name("tampered" + file.suffix)
            tampered.write_bytes(changed)
            expect(verified(folder, tampered).returncode != 0,
                   f"a signed {file.suffix} with one byte changed is refused")

    if faults:
        sys.exit(f"{len(faults)} check(s) failed")
    print("windows signing: passed")


if __name__ == "__main__":
    main()
