#!/usr/bin/env python3
"""The layer check passes on a clean tree and fails on each kind of bad include."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts',
                       'check_layers.py')

LAYERS = """\
platform/base
platform/lua
engine
ui camera
game
"""


def run(files):
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, 'cmake'))
        with open(os.path.join(root, 'cmake', 'layers.txt'), 'w') as f:
            f.write(LAYERS)
        for rel, text in files.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, 'w') as f:
                f.write(text)
        p = subprocess.run([sys.executable, CHECKER, '--root', root],
                           capture_output=True, text=True)
        return p.returncode, p.stdout


class LayerCheck(unittest.TestCase):
    def test_cases(self):
        clean = {
            'platform/base/A.h': '#pragma once\n',
            'platform/lua/L.h': '#include "platform/base/A.h"\n',
            'engine/E.cpp': '#include "platform/lua/L.h"\n#include <vector>\n',
            'ui/U.cpp': '#include "engine/E.h"\n#include "ui/Other.h"\n',
            'game/G.cpp': '#include "ui/U.h"\n#include "camera/C.h"\n',
            # bindings may reach the Lua bridge from below it
            'platform/base/A_lua.cpp': '#include "platform/lua/L.h"\n',
            'tests/engine/ETest.cpp': '#include "game/G.h"\n',
        }
        rc, out = run(clean)
        self.assertEqual((rc, out), (0, ''))

        bad = [
            ('engine/E.cpp', '#include "game/KSGame.h"\n', 'engine/E.cpp:1: engine includes game (upward)'),
            ('ui/U.cpp', '\n  #  include "camera/Cam.h"\n', 'ui/U.cpp:2: ui includes its peer camera'),
            ('platform/base/A.cpp', '#include "platform/lua/L.h"\n',
             'platform/base/A.cpp:1: platform/base includes platform/lua (upward)'),
            ('platform/newthing/N.cpp', '\n', 'platform/newthing/N.cpp:1: folder has no layer'),
        ]
        for rel, text, expected in bad:
            with self.subTest(rel=rel):
                files = dict(clean)
                files[rel] = text
                rc, out = run(files)
                self.assertEqual(rc, 1)
                self.assertIn(expected, out)


if __name__ == '__main__':
    unittest.main()
