#!/usr/bin/env python3
# Copyright (C) 2026 the Facetrove and Ledgerlift team. Free software under the
# GNU General Public License, version 2 or any later version: see LICENSE.
# SPDX-License-Identifier: GPL-2.0-or-later

"""Names and folds the stack samples that plugin_bench writes with
PLUGIN_BENCH_SAMPLES (one sample a line, frames innermost first, as
module+offset):

    bench/windows/fold_samples.py SAMPLES BIN_FOLDER [--top N] [--focus MODULE ...]

Functions are named by addr2line from the build's own files in BIN_FOLDER
(the shipped copies are stripped, the build's files keep their debug
information at the same addresses) and from Wine's PE modules. Printed:
the share of samples by module and by function where the time was spent
(innermost frame), by function anywhere on the stack (inclusive), and, for
each focus module (default facetrove.dll and ledgerlift.dll), by its
innermost function on the stack and the call it was making out of it, and
the module's own share: its own code (with the C run time's string
functions it calls) and the heap and file calls it makes, beside the
host's services, the progress dialog and its clock, and other Windows
calls.
"""
import argparse
import collections
import os
import re
import subprocess
import sys

WINE_DIRS = ['/usr/lib/x86_64-linux-gnu/wine/x86_64-windows', '/usr/lib/wine/x86_64-windows']


def image_base(path):
    out = subprocess.run(['x86_64-w64-mingw32-objdump', '-p', path], capture_output=True, text=True).stdout
    m = re.search(r'ImageBase\s+([0-9a-fA-F]+)', out)
    return int(m.group(1), 16) if m else None


def exports(path):
    """[(rva, name)] of a PE file's named exports, sorted: names for code that
    carries no debug information (Wine's system-call stubs)."""
    import struct
    data = open(path, 'rb').read()
    pe = struct.unpack_from('<I', data, 0x3c)[0]
    sections = struct.unpack_from('<H', data, pe + 6)[0]
    optional = struct.unpack_from('<H', data, pe + 20)[0]
    magic = struct.unpack_from('<H', data, pe + 24)[0]
    directories = pe + 24 + (112 if magic == 0x20b else 96)
    export_rva = struct.unpack_from('<I', data, directories)[0]
    table = []
    for i in range(sections):
        h = pe + 24 + optional + 40 * i
        size, va, raw_size, raw = struct.unpack_from('<IIII', data, h + 8)
        table.append((va, max(size, raw_size), raw))

    def at(rva):
        for va, size, raw in table:
            if va <= rva < va + size:
                return raw + rva - va
        return None
    if not export_rva or at(export_rva) is None:
        return []
    d = at(export_rva)
    count_functions, count_names, functions, names, ordinals = struct.unpack_from('<IIIII', data, d + 20)
    out = []
    for i in range(count_names):
        name_rva = struct.unpack_from('<I', data, at(names) + 4 * i)[0]
        ordinal = struct.unpack_from('<H', data, at(ordinals) + 2 * i)[0]
        rva = struct.unpack_from('<I', data, at(functions) + 4 * ordinal)[0]
        n = at(name_rva)
        out.append((rva, data[n:data.index(b'\0', n)].decode()))
    return sorted(out)


def find_file(module, bin_folder):
    for folder in [bin_folder] + WINE_DIRS:
        for name in (module, module.lower()):
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                return path
    return None


def resolve(frames_by_module, bin_folder):
    """{module: set(offsets)} -> {(module, offset): function}"""
    names = {}
    for module, offsets in frames_by_module.items():
        path = find_file(module, bin_folder)
        base = image_base(path) if path else None
        offsets = sorted(offsets)
        if base is None:
            for o in offsets:
                names[(module, o)] = '?'
            continue
        out = subprocess.run(['x86_64-w64-mingw32-addr2line', '-f', '-C', '-e', path] +
                             [hex(base + o) for o in offsets], capture_output=True, text=True).stdout.splitlines()
        named = None
        for i, o in enumerate(offsets):
            f = out[2 * i] if 2 * i < len(out) else '??'
            if f == '??':
                import bisect
                if named is None:
                    named = exports(path)
                k = bisect.bisect_right(named, (o, '\uffff')) - 1
                f = named[k][1] + ' (nearest export)' if k >= 0 else '+' + hex(o)
            names[(module, o)] = f
    return names


# What a plug-in's call out of its own code is, by the callee's name: the
# heap (the C run time's functions, or the sandbox's counting stand-ins of
# them, and the Windows heap under them), the file calls, the progress
# dialog and the clock it asks; any other call into plugin_bench.exe is a
# host service (the entry-point table leads there).
KINDS = [
    ('heap', re.compile(r'\b(malloc|calloc|realloc|free|counted(Malloc|Calloc|Realloc|Free)|Rtl\w*Heap\w*|Heap\w+)\b')),
    ('files', re.compile(r'\b(ReadFile|lockCheckedReadFile|SetFilePointerEx|GetFileSizeEx|CreateFileA|CloseHandle|'
                         r'NtReadFile|NtQueryInformationFile|NtSetInformationFile)\b')),
    ('progress dialog and clock', re.compile(r'\b(GetTickCount|fakeGetTickCount|HasUserCancelled|SetLine|SetProgress64|'
                                             r'Dialog::\w+)\b')),
]


def kind_of_call(callee):
    """callee: None for the module's own code, else 'module!function'."""
    if callee is None:
        return 'own code'
    module, _, function = callee.partition('!')
    for kind, pattern in KINDS:
        if pattern.search(function):
            return kind
    if module.lower() == 'msvcrt.dll':
        return 'C run time'  # the string functions its own code calls: memchr, memmove, strcmp
    if module.lower() == 'plugin_bench.exe':
        return 'host services'
    return 'other Windows calls'


def short(name, width=100):
    return name if len(name) <= width else name[:width - 3] + '...'


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('samples')
    ap.add_argument('bin_folder')
    ap.add_argument('--top', type=int, default=25)
    ap.add_argument('--focus', nargs='*', default=['facetrove.dll', 'ledgerlift.dll'])
    args = ap.parse_args()

    samples = []
    for line in open(args.samples):
        frames = []
        for k, item in enumerate(line.split()):
            module, _, offset = item.rpartition('+0x')
            offset = int(offset, 16)
            # A return address names the instruction after the call.
            frames.append((module, offset - 1 if k > 0 and offset > 0 else offset))
        if frames:
            samples.append(frames)
    if not samples:
        sys.exit('no samples in ' + args.samples)
    wanted = collections.defaultdict(set)
    for frames in samples:
        for module, offset in frames:
            wanted[module].add(offset)
    names = resolve(wanted, args.bin_folder)

    def label(frame):
        return frame[0] + '!' + names.get(frame, '?')

    total = len(samples)

    def table(title, counter):
        print('\n' + title)
        for key, n in counter.most_common(args.top):
            print('  %5.1f %%  %s' % (100.0 * n / total, short(key)))

    table('Where the time was spent, by module (%d samples)' % total,
          collections.Counter(f[0][0] for f in samples))
    table('Where the time was spent, by function', collections.Counter(label(f[0]) for f in samples))
    inclusive = collections.Counter()
    for frames in samples:
        inclusive.update(set(label(f) for f in frames))
    table('Samples with the function anywhere on the stack', inclusive)
    for focus in args.focus:
        calls = collections.Counter()
        kinds = collections.Counter()
        inside = 0
        for frames in samples:
            for k, frame in enumerate(frames):
                if frame[0].lower() == focus.lower():
                    inside += 1
                    callee = label(frames[k - 1]) if k > 0 else None
                    calls[label(frame) + '  ->  ' + (callee or '(its own code)')] += 1
                    kinds[kind_of_call(callee)] += 1
                    break
        if inside:
            table('Samples under %s (%.1f %%): its innermost function -> the call it was making' %
                  (focus, 100.0 * inside / total), calls)
            table('Samples under %s by what it was doing' % focus, kinds)
            own = sum(kinds[k] for k in ('own code', 'C run time', 'heap', 'files'))
            print('  %5.1f %%  its own share: its code (with the C run time\'s) and the heap and file calls it makes'
                  % (100.0 * own / total))


if __name__ == '__main__':
    main()
