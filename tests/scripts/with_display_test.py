#!/usr/bin/env python3
"""scripts/with-display: without a display it runs the command on a private
Xvfb server that goes when the command ends, keeps a display already set,
and ends with the command's status."""
import os
import shutil
import subprocess
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "with-display")


def run(command, display=None):
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    if display is not None:
        env["DISPLAY"] = display
    return subprocess.run([SCRIPT] + command, env=env, capture_output=True, text=True, timeout=60)


class WithDisplay(unittest.TestCase):
    def test_a_display_already_set_is_kept_and_the_status_passes_through(self):
        done = run(["sh", "-c", 'echo "$DISPLAY"; exit 3'], display=":4242")
        self.assertEqual(done.returncode, 3)
        self.assertEqual(done.stdout, ":4242\n")

    @unittest.skipIf(shutil.which("Xvfb") is None or shutil.which("pgrep") is None, "no Xvfb or pgrep")
    def test_without_a_display_a_private_server_serves_the_command_and_goes_with_it(self):
        # The command shows the display, whether its socket accepts clients,
        # and the server's process id (a child of the script).
        done = run(["sh", "-c", 'echo "$DISPLAY"; test -S "/tmp/.X11-unix/X${DISPLAY#:}"; echo $?; '
                                'pgrep -P "$PPID" -x Xvfb'])
        self.assertEqual(done.returncode, 0, done.stderr)
        display, listening, server = done.stdout.split("\n")[:3]
        self.assertRegex(display, r"^:[0-9]+$")
        self.assertEqual(listening, "0")
        self.assertRegex(server, r"^[0-9]+$")
        # Gone with the command (a zombie of nobody's would show no comm).
        try:
            with open("/proc/" + server + "/comm") as comm:
                self.assertNotEqual(comm.read().strip(), "Xvfb")
        except FileNotFoundError:
            pass

    def test_a_failing_command_fails_the_script(self):
        self.assertEqual(run(["false"], display=":4242").returncode, 1)

    def test_no_command_is_a_usage_error(self):
        done = run([], display=":4242")
        self.assertEqual(done.returncode, 2)
        self.assertIn("usage", done.stderr)


if __name__ == "__main__":
    unittest.main()
