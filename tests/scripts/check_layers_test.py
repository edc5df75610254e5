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
            # Normalised paths that stay at or below the level, and the
            # window headers where the windows are.
            "structure/N.cpp": '#include "../framework/A.h"\n#include <structure/../tables/elements/T.h>\n'
                               '#include "Local.h"\n#include <GLES/not_gl.h>\n',
            "structure/Local.h": "\n",
            "gui/W.cpp": '#include <wx/window.h>\n#include <GL/gl.h>\n#include "../structure/C.h"\n',
            "app/WXMain.cpp": '#include <wx/frame.h>\n',
            "tests/gui/W.cpp": '#include <wx/uiaction.h>\n',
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
            # Every spelling of a higher folder counts: climbing out of the
            # folder, through another folder, and in angle brackets.
            ("structure/S1.cpp", '#include "../gui/WXCrystal.h"\n', "structure/S1.cpp:1:"),
            ("structure/S2.cpp", '#include "structure/../gui/WXCrystal.h"\n', "structure/S2.cpp:1:"),
            ("structure/S3.cpp", '#include "./structure/../diffraction/D.h"\n', "structure/S3.cpp:1:"),
            ("structure/S4.cpp", '#include <gui/WXCrystal.h>\n', "structure/S4.cpp:1:"),
            ("structure/sub/S5.cpp", '#include "../../gui/WXCrystal.h"\n', "structure/sub/S5.cpp:1:"),
            ("structure/S6.cpp", '#include "../../outside.h"\n', "structure/S6.cpp:1:"),
            # No window system or OpenGL below the windows.
            ("structure/S7.cpp", '#include <wx/window.h>\n', "structure/S7.cpp:1:"),
            ("diffraction/D1.cpp", '#include <GL/gl.h>\n', "diffraction/D1.cpp:1:"),
            ("framework/F1.cpp", '#include "wx/string.h"\n', "framework/F1.cpp:1:"),
            ("tests/structure/T2.cpp", '#include <wx/app.h>\n', "tests/structure/T2.cpp:1:"),
            ("tests/app/T3.cpp", '#include <wx/app.h>\n', "tests/app/T3.cpp:1:"),
            ("fuzz/H.cpp", '#include <GL/glu.h>\n', "fuzz/H.cpp:1:"),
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

    def test_the_listing_shows_the_include_as_written(self):
        code, out = run({"structure/S.cpp": '#include <wx/window.h>\n#include "structure/../gui/W.h"\n'})
        self.assertEqual(code, 1, out)
        self.assertIn("structure/S.cpp:1: includes <wx/window.h>:", out)
        self.assertIn('structure/S.cpp:2: includes "structure/../gui/W.h": gui/ is above this level', out)


if __name__ == "__main__":
    unittest.main()
