#!/usr/bin/env python3
"""Makes the Debian package from a native build, has lintian check it, and
checks that the program in it is hardened as Debian hardens its packages: a
position-independent executable, read-only relocations with immediate
binding, the stack protector and fortified calls of the C library. The
checks are those of hardening-check, made with readelf. Then runs the
packaged program.

Usage: checkdeb.py CPACK BUILD WORK READELF, with BUILD the build folder and
WORK a scratch folder. Exits 77 (skipped) where dpkg-deb, dpkg-shlibdeps,
lintian or readelf is missing.
"""

import glob
import os
import re
import shutil
import subprocess
import sys

def readelf(tool, option, program):
    return subprocess.run([tool, "-W", option, program], check=True,
                          capture_output=True, text=True).stdout


def main():
    cpack, build, work, tool = sys.argv[1:5]
    for needed, package in (("dpkg-deb", "dpkg"), ("dpkg-shlibdeps", "dpkg-dev"),
                            ("lintian", "lintian")):
        if shutil.which(needed) is None:
            print("skipped: %s is not installed (package %s)" % (needed, package))
            return 77
    if not tool or shutil.which(tool) is None:
        print("skipped: no readelf (package binutils)")
        return 77

    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    config = os.path.join(build, "CPackConfig.cmake")
    with open(config) as f:
        named = re.search(r'^set\(CPACK_PACKAGE_CONTACT "(.+)"\)$', f.read(),
                          re.M)
    # The package's control file and its changelog's sign-off name the
    # maintainer, whom the build was given.
    if not named:
        print("skipped: the build names no maintainer (-DTARVIX_MAINTAINER="
              "\"Name <address>\"; the ci preset names one)")
        return 77
    made = subprocess.run([cpack, "-G", "DEB", "--config", config, "-B", work],
                          capture_output=True, text=True)
    debs = glob.glob(os.path.join(work, "*.deb"))
    if made.returncode != 0 or len(debs) != 1:
        print("cpack made no package:\n" + made.stdout + made.stderr)
        return 1
    # lintian finds nothing to warn about.
    linted = subprocess.run(["lintian", "--fail-on", "error,warning", debs[0]],
                            capture_output=True, text=True)
    print("lintian: %s" % (linted.stdout.strip() or "nothing to say"))
    if linted.returncode != 0:
        print("lintian failed:\n" + linted.stderr)
        return 1
    print(subprocess.run(["dpkg-deb", "-c", debs[0]], check=True, capture_output=True,
                         text=True).stdout)
    root = os.path.join(work, "root")
    subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True)
    program = os.path.join(root, "usr", "bin", "tarvix")
    if not os.path.isfile(program):
        print("%s holds no usr/bin/tarvix" % os.path.basename(debs[0]))
        return 1

    header = readelf(tool, "-h", program)
    dynamic = readelf(tool, "-d", program)
    segments = readelf(tool, "-l", program)
    symbols = set()
    for line in readelf(tool, "--dyn-syms", program).splitlines():
        fields = line.split()
        if len(fields) >= 8 and re.fullmatch(r"\d+:", fields[0]):
            symbols.add(fields[7].split("@")[0])
    flags = " ".join(re.findall(r"\((?:FLAGS|FLAGS_1)\)\s+(.*)", dynamic))
    fortified = sorted(s for s in symbols
                       if re.fullmatch(r"__\w+_chk", s) and s != "__stack_chk_fail")
    checks = [
        ("position-independent executable",
         re.search(r"Type:\s+DYN\b", header) is not None and "PIE" in flags.split()),
        ("read-only relocations (GNU_RELRO)",
         re.search(r"^\s*GNU_RELRO\s", segments, re.M) is not None),
        ("immediate binding (BIND_NOW)",
         "BIND_NOW" in flags.split() or "NOW" in flags.split()),
        ("stack protector (__stack_chk_fail)", "__stack_chk_fail" in symbols),
        ("fortified calls (__*_chk)", len(fortified) > 0),
    ]
    failed = False
    for what, ok in checks:
        print("%s: %s" % (what, "yes" if ok else "NO"))
        failed |= not ok
    print("fortified: %s" % (", ".join(fortified) or "none"))

    # The hardened program still starts and runs.
    ran = subprocess.run([program, "--version"], capture_output=True, text=True)
    if ran.returncode != 0 or not ran.stdout.startswith("Tarvix"):
        print("the packaged program did not run: status %d, %r"
              % (ran.returncode, ran.stdout + ran.stderr))
        failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
