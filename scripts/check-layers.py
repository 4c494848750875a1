#!/usr/bin/env python3
"""Checks that the source folders form layers.

Every folder of lib/ and app/ may include its own headers and those of the
folders below it in LAYERS, never those of a folder above it or of a folder
not listed.  Prints one line per offending include (file:line: message) and
exits with 1 if there is any; --report prints them but exits with 0.
"""
import os
import re
import sys

# Lowest first.  An include path "<folder>/<name>" names the folder as written
# here; lib/ and app/ are both on the include path.
LAYERS = [
    "model",
    "gp",
    "shell",
    "score",
    "view",
    "edit",
    "playback",
    "theory",
    "midifile",
    "panes",
    "pianoroll",
    "dialogs",
    "files",
    "browser",
    "mainwindow",
    "startup",
]
# Folders that are part of another folder's layer.
SUBFOLDERS = {"gp/modern": "gp"}
ROOTS = ["lib", "app"]
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def folder_of_source(rel):
    """Layer of a file given by its path below lib/ or app/."""
    parts = rel.split("/")
    if len(parts) < 2:
        return None
    if len(parts) >= 3 and "/".join(parts[:2]) in SUBFOLDERS:
        return SUBFOLDERS["/".join(parts[:2])]
    return parts[0]


def folder_of_include(path):
    parts = path.split("/")
    if len(parts) < 2:
        return None
    if len(parts) >= 3 and "/".join(parts[:2]) in SUBFOLDERS:
        return SUBFOLDERS["/".join(parts[:2])]
    return parts[0]


def main(argv):
    report_only = "--report" in argv
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    rank = {name: i for i, name in enumerate(LAYERS)}
    problems = []
    edges = {}
    for root in ROOTS:
        base = os.path.join(top, root)
        for dirpath, dirnames, filenames in os.walk(base):
            dirnames.sort()
            for filename in sorted(filenames):
                if not filename.endswith((".h", ".cpp")):
                    continue
                full = os.path.join(dirpath, filename)
                rel = os.path.relpath(full, base).replace(os.sep, "/")
                shown = root + "/" + rel
                own = folder_of_source(rel)
                if own not in rank:
                    problems.append(f"{shown}:1: folder '{own}' is not in the list of layers")
                    continue
                with open(full, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        if "/" not in target:
                            # A header beside the including file.
                            if os.path.exists(os.path.join(dirpath, target)):
                                continue
                            problems.append(f"{shown}:{number}: \"{target}\" is no header of this folder;"
                                            " name it with its folder")
                            continue
                        used = folder_of_include(target)
                        if used not in rank:
                            problems.append(f"{shown}:{number}: \"{target}\" is in folder '{used}',"
                                            " which is not a layer")
                        elif rank[used] > rank[own]:
                            problems.append(f"{shown}:{number}: \"{target}\": {own} includes {used},"
                                            " a higher layer")
                            edges[(own, used)] = edges.get((own, used), 0) + 1
    for line in problems:
        print(line)
    print(f"check-layers: {len(problems)} problem(s), {len(edges)} upward folder edge(s)"
          + "".join(f"\n  {a} -> {b}: {n}" for (a, b), n in sorted(edges.items())))
    if problems and not report_only:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
