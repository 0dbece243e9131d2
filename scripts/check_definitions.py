#!/usr/bin/env python3
"""Fails when a class is defined twice or defined in one layer and implemented in another.

Usage: check_definitions.py [--root DIR] [--layers FILE]

Two rules over the layered folders of cmake/layers.txt:
- one definition per name: a class or struct with the same qualified name
  (shell::AnimationCurve) defined in two headers is reported as
  "header:line: shell::X is also defined in other:line"; a second definition links only
  while the layouts happen to match;
- members where the class is: a member function defined in a .cpp of another folder than
  the header that defines its class ("launcher/X.cpp:12: defines shell::GameVersion::Run
  of config/GameVersion.h"). The layer check reads includes, so code of a layer below the
  .cpp could call what only a higher layer's library provides.
Templates' explicit specialisations and forward declarations are not definitions.
"""
import argparse
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layers  # noqa: E402  (the layer file's reader)

HEADERS = ('.h', '.hpp')
SOURCES = ('.cpp', '.cc')
TOKEN = re.compile(r'[A-Za-z_]\w*|::|[{}();<>,=:~]|\S')


def strip_code(text):
    """The text with comments, string and character literals and preprocessor lines blanked
    (newlines kept, so line numbers stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            i = n if j < 0 else j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append('\n' * text.count('\n', i, j))
            i = j
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            if not m:
                out.append(c)
                i += 1
                continue
            end = text.find(')' + m.group(1) + '"', i)
            j = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + '\n' * text.count('\n', i, j))
            i = j
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            out.append(c + c)
            i = j + 1
        elif c == '#' and (i == 0 or text[i - 1] == '\n' or text[:i].rstrip(' \t').endswith('\n')):
            j = i
            while True:
                k = text.find('\n', j)
                if k < 0:
                    j = n
                    break
                if text[k - 1] == '\\':
                    out.append('\n')
                    j = k + 1
                    continue
                j = k
                break
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def tokens(text):
    line = 1
    pos = 0
    for m in TOKEN.finditer(text):
        line += text.count('\n', pos, m.start())
        pos = m.start()
        yield m.group(0), line


def scan(text):
    """Class definitions [(qualified name, line)] and out-of-class member definitions
    [(enclosing namespaces, class as written, member, line)] of one file."""
    toks = list(tokens(strip_code(text)))
    classes, members = [], []
    scopes = []  # (kind, name): kind is 'ns', 'class' or 'block'
    pending = None  # what the next '{' opens
    i, n = 0, len(toks)

    def qualified(extra):
        names = [name for kind, name in scopes if kind in ('ns', 'class') and name]
        return '::'.join(names + [extra])

    while i < n:
        tok, line = toks[i]
        if tok == 'namespace' and i + 1 < n:
            j = i + 1
            parts = []
            while j < n and toks[j][0] not in ('{', ';', '='):
                if toks[j][0] != '::':
                    parts.append(toks[j][0])
                j += 1
            if j < n and toks[j][0] == '{':
                pending = ('ns', '::'.join(parts))
                i = j
                continue
            i = j + 1
            continue
        if tok in ('class', 'struct', 'union') and i + 1 < n:
            prev = toks[i - 1][0] if i > 0 else ''
            if prev == 'enum':
                i += 1
                continue
            j = i + 1
            while j < n and toks[j][0] in ('alignas', '(', ')') or (j < n and toks[j][0].startswith('[')):
                j += 1
            if j >= n or not re.match(r'[A-Za-z_]', toks[j][0]):
                i += 1
                continue
            name, name_line = toks[j]
            k = j + 1
            if k < n and toks[k][0] == 'final':
                k += 1
            if k < n and toks[k][0] in ('{', ':') and prev not in ('<', ',', 'template', 'friend'):
                # A definition: find its body.
                depth = 0
                while k < n and not (toks[k][0] == '{' and depth == 0):
                    if toks[k][0] in (';',) and depth == 0:
                        break
                    depth += {'<': 1, '>': -1}.get(toks[k][0], 0) if toks[k][0] in '<>' else 0
                    k += 1
                if k < n and toks[k][0] == '{':
                    classes.append((qualified(name), name_line))
                    pending = ('class', name)
                    i = k
                    continue
            i = j + 1
            continue
        if tok == '{':
            scopes.append(pending or ('block', ''))
            pending = None
            i += 1
            continue
        if tok == '}':
            if scopes:
                scopes.pop()
            i += 1
            continue
        if tok == ';':
            pending = None
        # A member defined outside its class, at namespace scope: A::B::name(...) {
        at_namespace = all(kind == 'ns' for kind, _ in scopes)
        if at_namespace and re.match(r'[A-Za-z_]', tok) and i + 1 < n and toks[i + 1][0] == '::':
            prev = toks[i - 1][0] if i > 0 else ''
            if prev != '::':
                chain = [tok]
                j = i + 1
                while j + 1 < n and toks[j][0] == '::' and re.match(r'~?[A-Za-z_]|~', toks[j + 1][0]):
                    if toks[j + 1][0] == '~' and j + 2 < n:
                        chain.append('~' + toks[j + 2][0])
                        j += 3
                    else:
                        chain.append(toks[j + 1][0])
                        j += 2
                if j < n and toks[j][0] == '(' and len(chain) >= 2:
                    # Skip to the matching ')' and see whether a body (or an initialiser list) follows.
                    depth, k = 0, j
                    while k < n:
                        if toks[k][0] == '(':
                            depth += 1
                        elif toks[k][0] == ')':
                            depth -= 1
                            if depth == 0:
                                break
                        k += 1
                    k += 1
                    while k < n and toks[k][0] in ('const', 'noexcept', 'override', 'final', '&', '&&'):
                        k += 1
                    if k < n and toks[k][0] in ('{', ':') and prev not in ('=', '(', ',', 'return', '&', '*'):
                        enclosing = [name for kind, name in scopes if name]
                        members.append((enclosing, chain[:-1], chain[-1], toks[i][1]))
                    i = j
                    continue
        i += 1
    return classes, members


def resolve(enclosing, written, defined):
    """The defined class that `written` (A::B) names when written inside the namespaces
    `enclosing`: looked up from the innermost namespace outwards, as the compiler does."""
    outer = '::'.join(enclosing).split('::') if enclosing else []
    for cut in range(len(outer), -1, -1):
        cand = '::'.join(outer[:cut] + written)
        if cand in defined:
            return cand
    return None


def check(root, folders):
    """Problems found below root; `folders` maps each layered folder to its rank."""
    problems = []
    defined = {}  # qualified name -> (rel, line)
    sources = []
    tops = sorted({folder.split('/')[0] for folder in folders})
    for top in tops:
        for dirpath, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for name in sorted(files):
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root).replace(os.sep, '/')
                if check_layers.layer_of(rel, folders) is None:
                    continue
                if name.endswith(HEADERS):
                    with open(path, encoding='utf-8', errors='replace') as f:
                        classes, _ = scan(f.read())
                    for qname, line in classes:
                        if qname in defined and defined[qname][0] != rel:
                            other = defined[qname]
                            problems.append(f'{rel}:{line}: {qname} is also defined in {other[0]}:{other[1]}')
                        else:
                            defined.setdefault(qname, (rel, line))
                elif name.endswith(SOURCES):
                    sources.append((rel, path))
    for rel, path in sources:
        with open(path, encoding='utf-8', errors='replace') as f:
            _, members = scan(f.read())
        own = check_layers.layer_of(rel, folders)
        for enclosing, written, member, line in members:
            target = resolve(enclosing, written, defined)
            if target is None:
                continue
            header = defined[target][0]
            if check_layers.layer_of(header, folders) != own:
                problems.append(f'{rel}:{line}: defines {target}::{member} of {header}')
    return problems


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--root', default=os.path.dirname(here), help='repository root')
    ap.add_argument('--layers', help='layer file (default: ROOT/cmake/layers.txt)')
    args = ap.parse_args()
    layers = args.layers or os.path.join(args.root, 'cmake', 'layers.txt')
    problems = check(args.root, check_layers.read_layers(layers))
    for p in problems:
        print(p)
    if problems:
        print(f'{len(problems)} definition(s) break the one-definition rules', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
