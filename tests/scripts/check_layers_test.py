#!/usr/bin/env python3
"""scripts/check-layers on small trees: it fails on an include of a higher
folder, lists each offending include, and accepts what the layering allows."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class CheckLayers(unittest.TestCase):
    def test_includes_the_layering_allows_pass(self):
        code, out = run({
            "framework/A.h": '#include "framework/B.h"\n',
            "tables/elements/T.cpp": '#include "framework/A.h"\n#include "tables/spacegroup/S.h"\n',
            "structure/C.cpp": '#include "optimisation/O.h"\n#include "tables/elements/T.h"\n#include <vector>\n',
            "app/M.cpp": '#include "gui/W.h"\n#include "persistence/X.h"\n#include "local.h"\n',
            "tests/diffraction/DTest.cpp": '#include "structure/C.h"\n#include "tests/structure/Helper.h"\n'
                                           '#include "tests/support/TestMain.h"\n',
            "tests/gui/MainFrameTest.cpp": '#include "app/WXQuorMainFrame.h"\n',
            "bench/B.cpp": '#include "persistence/X.h"\n#include "testsupport/Problem.h"\n',
            "testsupport/Problem.cpp": '#include "persistence/X.h"\n#include "testsupport/Problem.h"\n',
            "tests/app/T.cpp": '#include "testsupport/Problem.h"\n',
        })
        self.assertEqual(code, 0, out)

    def test_each_include_of_a_higher_folder_is_listed(self):
        cases = [
            ("structure/P.cpp", '#include "diffraction/ScatteringData.h"\n', "structure/P.cpp:1:"),
            ("framework/R.cpp", '// x\n  #  include "persistence/W.h"\n', "framework/R.cpp:2:"),
            ("persistence/X.cpp", '#include "gui/W.h"\n', "persistence/X.cpp:1:"),
            ("tests/framework/T.cpp", '#include "diffraction/D.h"\n', "tests/framework/T.cpp:1:"),
            ("tests/structure/T.cpp", '#include "tests/diffraction/Helper.h"\n', "tests/structure/T.cpp:1:"),
            ("tests/app/T.cpp", '#include "gui/W.h"\n', "tests/app/T.cpp:1:"),
            ("bench/B.cpp", '#include "tests/diffraction/Problem.h"\n', "bench/B.cpp:1:"),
            ("fuzz/F.cpp", '#include "gui/W.h"\n', "fuzz/F.cpp:1:"),
            ("fuzz/G.cpp", '#include "testsupport/Problem.h"\n', "fuzz/G.cpp:1:"),
            ("persistence/Y.cpp", '#include "testsupport/Problem.h"\n', "persistence/Y.cpp:1:"),
            ("testsupport/P.cpp", '#include "tests/support/AtomDeviation.h"\n', "testsupport/P.cpp:1:"),
            ("testsupport/Q.cpp", '#include "gui/W.h"\n', "testsupport/Q.cpp:1:"),
        ]
        for path, text, where in cases:
            with self.subTest(path=path):
                code, out = run({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(where, out)
        code, out = run({c[0]: c[1] for c in cases})
        self.assertEqual(code, 1)
        self.assertEqual(sum(1 for line in out.splitlines() if ": includes " in line), len(cases), out)


if __name__ == "__main__":
    unittest.main()
