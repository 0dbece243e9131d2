#!/usr/bin/env python3
"""The definition check passes on a clean tree and fails on a name defined twice and on a
member defined in another layer than its class."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts',
                       'check_definitions.py')

LAYERS = """\
platform/base
platform/timeline
config
launcher
"""

CLEAN = {
    'platform/base/Curve.h': 'namespace shell {\nclass Curve {\n public:\n  float Evaluate(float t) const;\n};\n}\n',
    'platform/base/Curve.cpp': '#include "platform/base/Curve.h"\nnamespace shell {\n'
                               'float Curve::Evaluate(float t) const { return t; }\n}\n',
    # the same name in another namespace is another class
    'platform/timeline/Key.h': 'namespace shell::timeline {\nstruct Curve { int k; };\n'
                               'class Fwd;\nstruct Curve;\n}\n',
    'config/State.h': '// class Fake { is only a comment\nnamespace shell {\nclass State {\n public:\n'
                      '  static int Host();\n  struct Nested { void F(); };\n};\n}\n',
    'config/State.cpp': 'namespace shell {\nint State::Host() { return 1; }\n'
                        'void State::Nested::F() {}\n}\n',
    # calling (not defining) a lower layer's member is fine
    'launcher/Flow.cpp': '#include "config/State.h"\nnamespace shell {\nint Run() { return State::Host(); }\n'
                         'const char* s = "State::Host() {";\n}\n',
}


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
        p = subprocess.run([sys.executable, CHECKER, '--root', root], capture_output=True, text=True)
        return p.returncode, p.stdout


class DefinitionCheck(unittest.TestCase):
    def test_cases(self):
        self.assertEqual(run(CLEAN), (0, ''))
        bad = [
            ('platform/timeline/Curve.h', 'namespace shell {\nclass Curve final : public Base {\n};\n}\n',
             'platform/timeline/Curve.h:2: shell::Curve is also defined in platform/base/Curve.h:2'),
            ('launcher/Flow.cpp', '#include "config/State.h"\nnamespace shell {\n\nint State::Host() {\n  return 2;\n}\n}\n',
             'launcher/Flow.cpp:4: defines shell::State::Host of config/State.h'),
            ('launcher/Other.cpp', 'void shell::State::Nested::F() {}\n',
             'launcher/Other.cpp:1: defines shell::State::Nested::F of config/State.h'),
        ]
        for rel, text, expected in bad:
            with self.subTest(rel=rel):
                files = dict(CLEAN)
                files[rel] = text
                rc, out = run(files)
                self.assertEqual(rc, 1, out)
                self.assertIn(expected, out)


if __name__ == '__main__':
    unittest.main()
