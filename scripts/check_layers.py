#!/usr/bin/env python3
"""Fails when a source file includes a header of a layer above its own.

Usage: check_layers.py [--root DIR] [--layers FILE]

The layer order is read from cmake/layers.txt. Every .h/.hpp/.cpp/.cc file under a
layered folder is scanned for quoted includes rooted at the repository
("folder/sub/File.h"); an include that names a folder on a later line, or a peer on the
same line, is reported as "file:line: <own layer> includes <layer> (upward)".
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCES = ('.h', '.hpp', '.cpp', '.cc')
BINDING_LAYER = 'platform/lua'


def read_layers(path):
    layers = []
    with open(path, encoding='utf-8') as f:
        for raw in f:
            line = raw.split('#', 1)[0].split()
            if line:
                layers.append(line)
    rank = {}
    for i, group in enumerate(layers):
        for folder in group:
            if folder in rank:
                raise SystemExit(f'{path}: {folder} is listed twice')
            rank[folder] = i
    return rank


def layer_of(rel, rank):
    """Longest declared folder that contains rel, or None."""
    parts = rel.split('/')
    for n in range(len(parts) - 1, 0, -1):
        folder = '/'.join(parts[:n])
        if folder in rank:
            return folder
    return None


def is_binding(rel):
    base = os.path.basename(rel)
    stem = base.rsplit('.', 1)[0]
    return stem.endswith('_lua')


def check(root, rank):
    problems = []
    tops = sorted({folder.split('/')[0] for folder in rank})
    for top in tops:
        for dirpath, _dirs, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, '/')
                own = layer_of(rel, rank)
                if own is None:
                    # A folder under platform/ that has no line of its own is a fault too:
                    # a new service must be given its place.
                    if rel.startswith('platform/'):
                        problems.append(f'{rel}:1: folder has no layer in layers.txt')
                    continue
                with open(path, encoding='utf-8', errors='replace') as f:
                    for lineno, text in enumerate(f, 1):
                        m = INCLUDE.match(text)
                        if not m:
                            continue
                        target = layer_of(m.group(1), rank)
                        if target is None or target == own:
                            continue
                        if target == BINDING_LAYER and is_binding(rel):
                            continue
                        if rank[target] > rank[own]:
                            problems.append(f'{rel}:{lineno}: {own} includes {target} (upward)')
                        elif rank[target] == rank[own]:
                            problems.append(f'{rel}:{lineno}: {own} includes its peer {target}')
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--root', default=os.path.dirname(here), help='repository root')
    ap.add_argument('--layers', help='layer file (default: ROOT/cmake/layers.txt)')
    args = ap.parse_args()
    layers = args.layers or os.path.join(args.root, 'cmake', 'layers.txt')
    problems = check(args.root, read_layers(layers))
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} include(s) break the layer order', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
