"""The driver waits for the wizard window that stays: windows that go away again right after
they were mapped (the last program's, not yet removed by the X server, or one that the platform
replaces) are passed over. Plain X windows on an Xvfb display of its own stand in for the
program's."""

import os
import subprocess
import threading
import time
import unittest

from Xlib import X
from Xlib import display as xdisplay

import driver
from driver import MAIN_TITLE


class FakeSandbox:
    """What Wizard asks of a sandbox: the screen, and the message boxes (none)."""

    def __init__(self, display):
        self.build = None
        self._screen = driver.Screen(display)

    def screen(self):
        return self._screen

    def boxes(self):
        return []


class WizardWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        read, write = os.pipe()
        # -noreset: the server stays as it is when its last client leaves between two tests.
        cls.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0",
                                     "640x480x24", "-nolisten", "tcp", "-noreset"],
                                    pass_fds=[write], stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as number:
            cls.display = ":" + number.readline().strip()

    @classmethod
    def tearDownClass(cls):
        cls.xvfb.terminate()
        cls.xvfb.wait(timeout=30)

    def setUp(self):
        self.x = xdisplay.Display(self.display)
        self.sandbox = FakeSandbox(self.display)
        self.program = subprocess.Popen(["sleep", "60"])

    def tearDown(self):
        self.program.kill()
        self.program.wait()
        self.sandbox.screen().close()
        self.x.close()

    def window(self, title, width, height, mapped=True):
        window = self.x.screen().root.create_window(10, 10, width, height, 0, X.CopyFromParent)
        window.set_wm_name(title)
        if mapped:
            window.map()
        self.x.sync()
        return window

    def test_a_window_that_goes_away_is_passed_over(self):
        first = self.window(MAIN_TITLE, 200, 100)
        second = self.window(MAIN_TITLE, 300, 150, mapped=False)

        def replace():
            time.sleep(0.2)
            first.destroy()
            self.x.sync()
            time.sleep(0.2)
            second.map()
            self.x.sync()

        replacing = threading.Thread(target=replace)
        replacing.start()
        try:
            wizard = driver.Wizard(self.sandbox, self.program, timeout=10)
        finally:
            replacing.join()
        self.assertEqual(wizard.window.xwindow.id, second.id)
        self.assertEqual(wizard.window.geometry()[2:], (300, 150))
        self.assertEqual(wizard.screen.passed_over, 1)

    def test_a_program_that_ended_is_reported_at_once(self):
        self.program.kill()
        self.program.wait()
        begun = time.monotonic()
        with self.assertRaisesRegex(AssertionError, "ended with exit code -9"):
            driver.Wizard(self.sandbox, self.program, timeout=20)
        self.assertLess(time.monotonic() - begun, 5)


if __name__ == "__main__":
    unittest.main(verbosity=2)
