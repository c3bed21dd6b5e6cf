#!/usr/bin/python3
"""The application's layers: the headless core (include/ and src/) never includes a wx header,
and no two files of app/ lean on each other in a circle.

A header and its source count as one part (HalvixController.h with HalvixController.cpp). A
part leans on another when it includes one of its files or declares ahead a class the other
defines. Exits non-zero and names each offence."""

import re
import sys
from pathlib import Path

SOURCE_SUFFIXES = {".h", ".cpp"}
CORE_FOLDERS = ("include", "src")
WX_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]wx/', re.M)
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
FORWARD_DECLARATION = re.compile(r"^\s*(?:class|struct)\s+(\w+)\s*;", re.M)
DEFINITION = re.compile(r"^\s*(?:class|struct)\s+(\w+)(?:\s+final)?\s*(?::[^;{]*)?\{", re.M)


def wx_in_core(app: Path) -> list[str]:
    offences = []
    for folder in CORE_FOLDERS:
        for path in sorted((app / folder).rglob("*")):
            if path.suffix in SOURCE_SUFFIXES and WX_INCLUDE.search(path.read_text()):
                offences.append(f"wx header included in the core: {path.relative_to(app)}")
    return offences


def dependencies(app: Path) -> dict[str, set[str]]:
    files = [p for p in app.rglob("*") if p.suffix in SOURCE_SUFFIXES]
    texts = {p: p.read_text() for p in files}
    part_of_file = {p.name: p.stem for p in files}
    part_defining = {}
    for path, text in texts.items():
        for name in DEFINITION.findall(text):
            part_defining[name] = path.stem
    leans = {p.stem: set() for p in files}
    for path, text in texts.items():
        targets = {part_of_file.get(Path(include).name) for include in QUOTED_INCLUDE.findall(text)}
        targets |= {part_defining.get(name) for name in FORWARD_DECLARATION.findall(text)}
        leans[path.stem] |= {t for t in targets if t and t != path.stem}
    return leans


def circles(leans: dict[str, set[str]]) -> list[list[str]]:
    found, state = [], {}
    trail = []

    def visit(part):
        state[part] = "open"
        trail.append(part)
        for other in sorted(leans[part]):
            if state.get(other) == "open":
                found.append(trail[trail.index(other):] + [other])
            elif other not in state:
                visit(other)
        trail.pop()
        state[part] = "done"

    for part in sorted(leans):
        if part not in state:
            visit(part)
    return found


def main() -> int:
    app = Path(sys.argv[1])
    offences = wx_in_core(app)
    offences += ["files in a circle: " + " -> ".join(c) for c in circles(dependencies(app))]
    for offence in offences:
        print(offence)
    return 1 if offences else 0


if __name__ == "__main__":
    sys.exit(main())
