#!/usr/bin/env python3
"""Writes placeholder definitions for the functions a header declares (developer tool)."""
import re, sys

def decls(text):
    text = re.sub(r'//[^\n]*', '', text)
    out = []
    depth = 0
    buf = ''
    for line in text.split('\n'):
        s = line.strip()
        if not s or s.startswith('#'):
            continue
        buf += ' ' + s
        if s.endswith(';') and buf.count('(') == buf.count(')'):
            d = buf.strip()
            buf = ''
            if '(' in d and not d.startswith(('using', 'typedef', 'return', 'extern', 'inline', 'constexpr', 'template', 'enum', 'struct')) and '{' not in d and '=' not in d.split('(')[0]:
                out.append(d)
        elif s.endswith(('{', '}', '};')):
            buf = ''
    return out

header, ns = sys.argv[1], 'quorin'
print('// Placeholder definitions; replaced as the unit is built.')
print('#pragma GCC diagnostic ignored "-Wunused-parameter"')
print(f'#include "{header}"\n')
print(f'namespace {ns} {{\n')
for d in decls(open(sys.argv[2]).read()):
    sig = d[:-1]
    sig = sig.replace('[[noreturn]] ', '')
    ret = sig.split('(')[0].rsplit(' ', 1)[0].strip()
    if ret == 'void':
        body = '{}'
    elif ret.endswith('&'):
        body = '{ static ' + ret[:-1] + ' value{}; return value; }'
    else:
        body = '{ return {}; }'
    print(f'{sig} {body}')
print(f'\n}}  // namespace {ns}')
