#!/usr/bin/env python3
"""Packs one edition's help book: the HTML pages, contents and index of a help project,
zipped into the .htb file that the program opens with the HTML help viewer.

The pages of both editions live in common/, those of one edition in full/ or express/ (a page
there replaces the common page of the same path). Text files (.htm, .hhp, .hhc, .hhk) are UTF-8
and may carry edition blocks and names that this script resolves:

    <!--#if full--> ... <!--#else--> ... <!--#endif-->      (or #if express; no nesting)
    @PROGRAM@ @TITLE@ @SETTINGS@ @BOOK@                      (the edition's program, window
                                                            title, settings file, help book)

Pictures named images/<name>.png in a page are taken from the resource archive Res.dat, so the
help shows the very buttons the programs draw. The archive is written with fixed time stamps,
the project file first, so it is identical from build to build.

Usage: make_helpbook.py --source DIR --edition full|express --resdat Res.dat --output help.htb
"""

import argparse
import os
import posixpath
import re
import sys
import zipfile

EDITIONS = {
    "full": {
        "PROGRAM": "Quorvex",
        "TITLE": "Quorvex",
        "SETTINGS": "Quorvex.cfg",
        "BOOK": "help.htb",
    },
    "express": {
        "PROGRAM": "QuorvexX",
        "TITLE": "Quorvex Express",
        "SETTINGS": "QuorvexX.cfg",
        "BOOK": "helpx.htb",
    },
}

TEXT_SUFFIXES = (".htm", ".html", ".hhp", ".hhc", ".hhk")
BLOCK = re.compile(r"<!--#(if\s+(\w+)|else|endif)\s*-->")
NAME = re.compile(r"@([A-Z]+)@")
PICTURE = re.compile(r"""\bsrc\s*=\s*["']([^"']+)["']""", re.IGNORECASE)


class BookError(Exception):
    pass


def resolve_blocks(text, edition, where):
    """Keeps the parts of the edition's blocks that apply to this edition."""
    out = []
    pos = 0
    state = None  # None outside a block, else (block edition, in else part)
    for m in BLOCK.finditer(text):
        keep = state is None or ((state[0] == edition) != state[1])
        if keep:
            out.append(text[pos:m.start()])
        pos = m.end()
        if m.group(2):
            if state is not None:
                raise BookError("%s: nested #if" % where)
            if m.group(2) not in EDITIONS:
                raise BookError("%s: unknown edition '%s'" % (where, m.group(2)))
            state = (m.group(2), False)
        elif m.group(1) == "else":
            if state is None or state[1]:
                raise BookError("%s: #else without #if" % where)
            state = (state[0], True)
        else:
            if state is None:
                raise BookError("%s: #endif without #if" % where)
            state = None
    if state is not None:
        raise BookError("%s: #if without #endif" % where)
    out.append(text[pos:])
    return "".join(out)


def resolve_names(text, edition, where):
    values = EDITIONS[edition]

    def value(m):
        if m.group(1) not in values:
            raise BookError("%s: unknown name @%s@" % (where, m.group(1)))
        return values[m.group(1)]

    return NAME.sub(value, text)


def collect_sources(source, edition):
    """Archive path -> file path: the common pages, then the edition's over them."""
    files = {}
    for part in ("common", edition):
        root = os.path.join(source, part)
        for folder, dirs, names in os.walk(root):
            dirs.sort()
            for name in sorted(names):
                path = os.path.join(folder, name)
                member = os.path.relpath(path, root).replace(os.sep, "/")
                files[member] = path
    return files


def build_members(source, edition, resdat):
    members = {}
    pictures = set()
    for member, path in collect_sources(source, edition).items():
        with open(path, "rb") as f:
            data = f.read()
        if member.lower().endswith(TEXT_SUFFIXES):
            try:
                text = data.decode("utf-8")
            except UnicodeDecodeError as e:
                raise BookError("%s: not UTF-8 (%s)" % (path, e))
            if text.startswith("\ufeff"):
                raise BookError("%s: a byte-order mark would show in the viewer" % path)
            text = resolve_names(resolve_blocks(text, edition, path), edition, path)
            if member.lower().endswith((".htm", ".html")):
                folder = posixpath.dirname(member)
                for src in PICTURE.findall(text):
                    target = posixpath.normpath(posixpath.join(folder, src))
                    if target.startswith("images/"):
                        pictures.add(target)
            data = text.encode("utf-8")
        members[member] = data

    with zipfile.ZipFile(resdat) as archive:
        names = set(archive.namelist())
        for picture in sorted(pictures):
            if picture in members:
                continue
            name = picture[len("images/"):]
            if name not in names:
                raise BookError("picture %s: no member '%s' in %s" % (picture, name, resdat))
            members[picture] = archive.read(name)

    projects = [m for m in members if m.lower().endswith(".hhp")]
    if len(projects) != 1 or "/" in projects[0]:
        raise BookError("the book needs exactly one .hhp project at its root, found %s" % projects)
    return projects[0], members


def _member(name):
    info = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
    info.compress_type = zipfile.ZIP_DEFLATED
    info.external_attr = 0o644 << 16
    return info


def write_book(path, project, members):
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    # Written beside the target and renamed, so a failed run never leaves half a book.
    tmp = path + ".tmp"
    try:
        with zipfile.ZipFile(tmp, "w") as zf:
            zf.writestr(_member(project), members[project])
            for name in sorted(members):
                if name != project:
                    zf.writestr(_member(name), members[name])
        os.replace(tmp, path)
    finally:
        if os.path.exists(tmp):
            os.remove(tmp)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source", required=True, help="the help folder (common/, full/, express/)")
    parser.add_argument("--edition", required=True, choices=sorted(EDITIONS))
    parser.add_argument("--resdat", required=True, help="the resource archive with the pictures")
    parser.add_argument("--output", required=True, help="the help book to write")
    args = parser.parse_args(argv)
    try:
        project, members = build_members(args.source, args.edition, args.resdat)
        write_book(args.output, project, members)
    except (OSError, BookError, zipfile.BadZipFile) as e:
        print("make_helpbook.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
