#!/usr/bin/env python3
"""Reports every loop of includes between the units of a source tree.

A unit is one stem: foo.h, foo.cpp (and any other foo.* source) together. Unit A needs unit B
when any file of A includes a header of B with a quoted include. Two or more units that need
each other, directly or around a ring, are printed with the includes that close the loop.
Exit code 0 when there is no loop, 1 when there is one, 2 when the check cannot run.

    python3 scripts/check-cycles.py [SRC_DIR]   (default: src/ of this repository)
    python3 scripts/check-cycles.py --self-test plants a loop in a scratch tree and fails
                                                unless it is reported (and a clean tree passes)
"""
import collections
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SOURCES = ('.h', '.hpp', '.cpp', '.cc')


def units_of(root):
    files = []
    for folder, _, names in os.walk(root):
        for name in names:
            if name.endswith(SOURCES):
                files.append(os.path.relpath(os.path.join(folder, name), root))
    return files


def stem(rel):
    return os.path.splitext(rel)[0]


def graph(root):
    files = units_of(root)
    known = {stem(f) for f in files}
    needs = collections.defaultdict(dict)  # unit -> {needed unit: "file:line"}
    for rel in files:
        unit = stem(rel)
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                m = INCLUDE.match(line)
                if not m:
                    continue
                target = m.group(1)
                # Includes are written from src/ ("core/x.h") or, rarely, beside the file.
                for candidate in (os.path.normpath(target),
                                  os.path.normpath(os.path.join(os.path.dirname(rel), target))):
                    other = stem(candidate)
                    if other in known:
                        if other != unit:
                            needs[unit].setdefault(other, f'{rel}:{number}')
                        break
    return known, needs


def loops(known, needs):
    # Tarjan's strongly connected components, iterative so that deep trees cannot overflow.
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = 0
    for start in sorted(known):
        if start in index:
            continue
        work = [(start, iter(sorted(needs[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            advanced = False
            for child in children:
                if child not in index:
                    index[child] = low[child] = counter
                    counter += 1
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(needs[child]))))
                    advanced = True
                    break
                if child in on_stack:
                    low[node] = min(low[node], index[child])
            if advanced:
                continue
            work.pop()
            if work:
                parent = work[-1][0]
                low[parent] = min(low[parent], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    found.append(sorted(component))
    return found


def check(root):
    if not os.path.isdir(root):
        print(f'check-cycles: no source tree at {root}', file=sys.stderr)
        return 2
    known, needs = graph(root)
    found = loops(known, needs)
    for component in found:
        print('check-cycles: these units need each other: ' + ' '.join(component))
        members = set(component)
        for unit in component:
            for other, where in sorted(needs[unit].items()):
                if other in members:
                    print(f'  {where}: {unit} -> {other}')
    if not found:
        print('check-cycles: no two units need each other')
    return 1 if found else 0


def self_test():
    with tempfile.TemporaryDirectory() as scratch:
        def write(rel, text):
            path = os.path.join(scratch, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w', encoding='utf-8') as f:
                f.write(text)
        write('low/a.h', '#pragma once\n')
        write('low/a.cpp', '#include "low/a.h"\n')
        write('mid/b.h', '#include "low/a.h"\n')
        write('mid/b.cpp', '#include "mid/b.h"\n#include <vector>\n')
        if check(scratch) != 0:
            print('check-cycles self-test: a tree without loops was refused', file=sys.stderr)
            return 1
        # A loop closed in a .cpp only (the header stays clean) and a ring of three.
        write('low/a.cpp', '#include "low/a.h"\n#include "mid/b.h"\n')
        write('ring/x.h', '#include "ring/y.h"\n')
        write('ring/y.cpp', '#include "z.h"\n')
        write('ring/z.h', '#include "ring/x.h"\n')
        known, needs = graph(scratch)
        found = loops(known, needs)
        expected = [['low/a', 'mid/b'], ['ring/x', 'ring/y', 'ring/z']]
        if sorted(found) != expected:
            print(f'check-cycles self-test: found {found}, expected {expected}', file=sys.stderr)
            return 1
    print('check-cycles self-test: every planted loop was reported')
    return 0


if __name__ == '__main__':
    if sys.argv[1:] == ['--self-test']:
        sys.exit(self_test())
    here = os.path.dirname(os.path.abspath(__file__))
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, '..', 'src')))
