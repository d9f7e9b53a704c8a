#!/usr/bin/python3
"""Checks how the simulator's headers are included (run by scripts/format.sh --check and CTest's
include.check).

The rules (platform/README.md, "Includes"):
  1. platform/ is the one include root of the simulator: a simulator header is included as
     "its/path/from/platform.h" ("core/Platform.h", "components/jams/JavaApps.h",
     "report/RunVerdict.h"), in quotes. The one exception: a component's own files include the
     component's own headers by their path from the component's folder ("JavaManager.h" in
     components/jams/).
  2. A component's headers are private to its folder, except its faces: the headers named in the
     FACES file of the folder. Code outside the folder includes only those, or a header that the
     FACES file allows to one file by name, with the reason (see the FACES files).

A FACES file (platform/components/<name>/FACES), one entry a line, '#' starts a comment:
    face <header>                       a header any code may include
    allow <header> <file> -- <reason>   <file> (path from the repository root) may include the
                                        internal <header> until the component offers a face for it

  scripts/check-includes.py          list every include that breaks a rule (exit 1 when there are any)
  scripts/check-includes.py --fix    rewrite the spellings of rule 1 in place, then check
"""
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PLATFORM = os.path.join(ROOT, "platform")
COMPONENTS = os.path.join(PLATFORM, "components")
INCLUDE = re.compile(r'^(\s*#\s*include\s*)([<"])([^>"]+)[>"]')
# Folders once on the include path beside platform/: a spelling relative to one of them still names
# the simulator header it found there, so it is caught (and mended by --fix) instead of slipping by.
OLD_ROOTS = [COMPONENTS, os.path.join(PLATFORM, "report"), os.path.join(PLATFORM, "cli"),
             os.path.join(PLATFORM, "testing", "gpio")]


def source_files():
    # Tracked and new (untracked, not ignored) files: a new file is checked before its first commit.
    out = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard",
                          "*.c", "*.h", "*.cpp", "*.hpp"], cwd=ROOT, check=True,
                         capture_output=True, text=True).stdout
    return [os.path.join(ROOT, f) for f in out.split()]


def component_of(path):
    """The component folder holding path, or None."""
    rel = os.path.relpath(path, COMPONENTS)
    if rel.startswith(".."):
        return None
    parts = rel.split(os.sep)
    return parts[0] if len(parts) > 1 else None


def resolve(including, spelling, quoted):
    """The simulator header an include finds, or None when it is no simulator header."""
    candidates = []
    if quoted:
        candidates.append(os.path.join(os.path.dirname(including), spelling))
    candidates.append(os.path.join(PLATFORM, spelling))
    candidates.append(os.path.join(ROOT, "include", spelling))  # the platform contract: no simulator header
    candidates += [os.path.join(r, spelling) for r in OLD_ROOTS]
    for c in candidates:
        if os.path.isfile(c):
            c = os.path.normpath(c)
            return c if c.startswith(PLATFORM + os.sep) else None
    return None


def canonical(including, header):
    own = component_of(header)
    beside = os.path.relpath(header, os.path.dirname(including))
    if own and own == component_of(including) and not beside.startswith(".."):
        return beside
    return os.path.relpath(header, PLATFORM)


def read_faces():
    faces, allowed, problems = {}, {}, []
    for name in sorted(os.listdir(COMPONENTS)):
        path = os.path.join(COMPONENTS, name, "FACES")
        if not os.path.isfile(path):
            continue
        faces[name], allowed[name] = set(), set()
        for number, line in enumerate(open(path, encoding="utf-8"), 1):
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            words = line.split()
            where = f"{os.path.relpath(path, ROOT)}:{number}"
            if words[0] == "face" and len(words) == 2:
                header = words[1]
                faces[name].add(header)
            elif words[0] == "allow" and len(words) >= 5 and words[3] == "--":
                header = words[1]
                allowed[name].add((header, words[2]))
                if not os.path.isfile(os.path.join(ROOT, words[2])):
                    problems.append(f"{where}: no file {words[2]}")
            else:
                problems.append(f"{where}: expected 'face <header>' or 'allow <header> <file> -- <reason>'")
                continue
            if not os.path.isfile(os.path.join(COMPONENTS, name, header)):
                problems.append(f"{where}: no header {header} in components/{name}")
    return faces, allowed, problems


def main():
    fix = "--fix" in sys.argv[1:]
    faces, allowed, problems = read_faces()
    for path in source_files():
        rel_file = os.path.relpath(path, ROOT)
        with open(path, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.readlines()
        changed = False
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if not m:
                continue
            quoted = m.group(2) == '"'
            header = resolve(path, m.group(3), quoted)
            if not header:
                continue
            want = canonical(path, header)
            if m.group(3) != want or not quoted:
                if fix:
                    lines[number - 1] = f'{m.group(1)}"{want}"{line[m.end():]}'
                    changed = True
                else:
                    written = f'"{m.group(3)}"' if quoted else f"<{m.group(3)}>"
                    problems.append(f'{rel_file}:{number}: include "{want}" (not {written})')
            owner = component_of(header)
            if owner and owner != component_of(path):
                inner = os.path.relpath(header, os.path.join(COMPONENTS, owner))
                if inner not in faces.get(owner, ()) and (inner, rel_file) not in allowed.get(owner, ()):
                    problems.append(f"{rel_file}:{number}: components/{owner}/{inner} is internal to its "
                                    f"component (its faces: platform/components/{owner}/FACES)")
        if changed:
            with open(path, "w", encoding="utf-8", errors="surrogateescape") as f:
                f.writelines(lines)
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
