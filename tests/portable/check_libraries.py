"""Holds the portable program to the allow-list of system libraries.

    /usr/bin/python3 tests/portable/check_libraries.py PROGRAM ALLOW_LIST

Checks that every NEEDED entry of PROGRAM is on the list, that everything ldd
resolves comes from a listed package or from one of their dependencies (and
nothing is missing), and that no Qt library is among them. Prints the newest
glibc and libstdc++ symbol versions the program asks for: the oldest runtime
it starts on.
"""

import os
import re
import subprocess
import sys


def fail(message):
    print(f"FAIL: {message}")
    sys.exit(1)


def read_allow_list(path):
    allowed = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if line:
                soname, package = line.split()
                allowed[soname] = package
    return allowed


def needed(program):
    out = subprocess.run(["objdump", "-p", program], check=True, capture_output=True,
                         text=True).stdout
    return re.findall(r"^\s*NEEDED\s+(\S+)", out, re.M)


def ldd(program):
    out = subprocess.run(["ldd", program], check=True, capture_output=True, text=True).stdout
    resolved, missing = [], []
    for line in out.splitlines():
        line = line.strip()
        if "not found" in line:
            missing.append(line.split()[0])
        m = re.match(r"(\S+) => (/\S+)", line) or re.match(r"(/\S+) \(", line)
        if m:
            resolved.append(m.group(m.lastindex))
    return resolved, missing


def owning_package(path):
    # With the merged /usr a library may be registered under /lib or /usr/lib.
    real = os.path.realpath(path)
    candidates = {path, real}
    for p in list(candidates):
        if p.startswith("/usr/lib/"):
            candidates.add(p[len("/usr"):])
        elif p.startswith("/lib"):
            candidates.add("/usr" + p)
    for p in candidates:
        r = subprocess.run(["dpkg-query", "-S", p], capture_output=True, text=True)
        if r.returncode == 0:
            return r.stdout.split(":", 1)[0].strip()
    return None


def dependency_closure(packages):
    out = subprocess.run(
        ["apt-cache", "depends", "--recurse", "--no-recommends", "--no-suggests",
         "--no-conflicts", "--no-breaks", "--no-replaces", "--no-enhances"] + sorted(packages),
        check=True, capture_output=True, text=True).stdout
    closure = set()
    for line in out.splitlines():
        if line and not line.startswith(" "):
            closure.add(line.strip().strip("<>").split(":", 1)[0])
        else:
            m = re.match(r"\s*\|?(?:Pre)?Depends:\s*<?([^\s>:]+)", line)
            if m:
                closure.add(m.group(1))
    return closure


def newest_version(program, prefix):
    out = subprocess.run(["objdump", "-T", program], check=True, capture_output=True,
                         text=True).stdout
    versions = set(re.findall(rf"\b{prefix}_([0-9.]+)\b", out))
    return max(versions, key=lambda v: tuple(int(x) for x in v.split("."))) if versions else None


def main():
    program, allow_list = sys.argv[1], sys.argv[2]
    allowed = read_allow_list(allow_list)

    names = needed(program)
    outside = [n for n in names if n not in allowed]
    if outside:
        fail(f"NEEDED entries outside {allow_list}: {', '.join(outside)}")
    print(f"NEEDED ({len(names)}): {' '.join(names)}")

    resolved, missing = ldd(program)
    if missing:
        fail(f"ldd finds no {', '.join(missing)}")
    closure = dependency_closure(set(allowed.values()))
    problems = []
    for path in resolved:
        if re.search(r"libQt\d|libicu", os.path.basename(path)):
            problems.append(f"{path} (Qt or ICU)")
            continue
        package = owning_package(path)
        if package is None:
            problems.append(f"{path} (no Debian package ships it)")
        elif package not in closure:
            problems.append(f"{path} (from {package}, not needed by the listed packages)")
    if problems:
        fail("libraries outside the allow-list:\n  " + "\n  ".join(problems))
    print(f"ldd: {len(resolved)} libraries, all from the listed packages or their dependencies")
    print(f"needs at least: glibc {newest_version(program, 'GLIBC')}, "
          f"libstdc++ GLIBCXX_{newest_version(program, 'GLIBCXX')}")
    print("PASS")


if __name__ == "__main__":
    main()
