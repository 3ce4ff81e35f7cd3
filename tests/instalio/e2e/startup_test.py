"""Start-up of the real setup program: a machine that fails a check, a control library that
cannot be used, and a second copy while one runs. Each shows only its own message box, writes
nothing and ends the program before the wizard opens. And libraries planted beside the program,
which it does not load."""

import shutil
import time
import unittest

import driver
from driver import FRAMEWORK_KEY, MAIN_TITLE

CONTROL_FILES = ("VMCOMCTL.OCX", "MSINETVM.OCX")
ALREADY_RUNNING = "The setup program is already running.\n"
# Platform libraries that the program uses and that are not among the platform's known
# libraries (which the platform always takes from the system folder). The version library is one
# too, but Wine's own user32 imports it: under Wine, a VERSION.dll beside any program is loaded
# with user32 before the program runs (on Windows user32 is a known library, and so is all it
# imports).
PLANTED = ("WININET.dll", "MSIMG32.dll", "COMCTL32.dll")
DLL_OVERRIDES = "HKCU\\Software\\Wine\\AppDefaults\\instalio.exe\\DllOverrides"


class StartUp(driver.ScenarioCase):
    group = "startup"

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sandbox.reg("delete", FRAMEWORK_KEY, "/f", "/reg:32")

    def refused(self, message):
        """Runs the program on a machine it refuses: only `message` shows, in an information
        box with an empty title, and the program ends after OK having written nothing."""
        system = self.sandbox.system_folder()
        programs = driver.files_below(self.sandbox.program_files())
        for name in CONTROL_FILES:
            self.assertFalse((system / name).exists(), name)
        self.start()
        boxes = self.sandbox.boxes(wait=30)
        self.assertEqual(boxes, [("", message)])
        self.assertIsNone(self.sandbox.screen().find(MAIN_TITLE))
        self.sandbox.boxes(ok=True)
        self.process.wait(timeout=30)
        self.assertEqual(self.sandbox.boxes(), [])
        for name in CONTROL_FILES:
            self.assertFalse((system / name).exists(), name)
        self.assertEqual(driver.files_below(self.sandbox.program_files()), programs)

    def test_no_framework_key(self):
        self.refused("You need Microsoft Framework .NET 3.5 installed to run this application.")

    def test_windows_98(self):
        # The framework key is missing as well: the version check comes first and stops.
        self.sandbox.reg("add", "HKCU\\Software\\Wine", "/v", "Version", "/d", "win98", "/f")
        try:
            self.refused("This application does not support Windows95/98/Millenium.")
        finally:
            self.sandbox.reg("delete", "HKCU\\Software\\Wine", "/v", "Version", "/f")

    def test_control_library_that_cannot_be_used(self):
        # A junk VMCOMCTL.OCX that another program holds open without sharing can be neither
        # replaced nor registered: the wizard cannot load its common controls.
        self.sandbox.reg("add", FRAMEWORK_KEY, "/f", "/reg:32")
        junk = self.sandbox.system_folder() / "VMCOMCTL.OCX"
        junk.write_bytes(b"not a library")
        try:
            with self.sandbox.hold("C:\\windows\\system32\\VMCOMCTL.OCX"):
                self.start()
                boxes = self.sandbox.boxes(wait=30)
                self.assertEqual(len(boxes), 1, boxes)
                title, text = boxes[0]
                self.assertEqual(title, "Error")
                self.assertTrue(text.startswith("Could not load control library: VMCOMCTL.OCX\n"),
                                text)
                self.assertIsNone(self.sandbox.screen().find(MAIN_TITLE))
                self.sandbox.boxes(ok=True)
                self.process.wait(timeout=30)
                self.assertEqual(junk.read_bytes(), b"not a library")
                self.assertTrue((self.sandbox.system_folder() / "MSINETVM.OCX").exists())
        finally:
            for name in CONTROL_FILES:
                (self.sandbox.system_folder() / name).unlink(missing_ok=True)
            self.sandbox.reg("delete", FRAMEWORK_KEY, "/f", "/reg:32")

    def test_two_copies_started_together_leave_one_wizard(self):
        self.sandbox.reg("add", FRAMEWORK_KEY, "/f", "/reg:32")
        copies = []
        try:
            copies = [self.sandbox.start(), self.sandbox.start()]
            boxes = self.sandbox.boxes(wait=30)
            self.assertEqual(len(boxes), 1, boxes)
            self.assertEqual(boxes[0][0], "Error")
            self.assertTrue(boxes[0][1].startswith(ALREADY_RUNNING), boxes)
            screen = self.sandbox.screen()
            self.assertIsNotNone(screen.find(MAIN_TITLE, timeout=30))
            self.sandbox.boxes(ok=True)
            ended = wait_for_one_to_end(copies)
            self.assertEqual(ended.returncode, 1)
            self.assertEqual([title for _, title in screen.windows()].count(MAIN_TITLE), 1)
            (left,) = [copy for copy in copies if copy is not ended]
            self.assertIsNone(left.poll())

            # The copy that runs is the whole wizard.
            self.process = left
            self.assertEqual(self.wizard().interrupt(), 0)
        finally:
            for copy in copies:
                driver.kill(copy)
            for name in CONTROL_FILES:
                (self.sandbox.system_folder() / name).unlink(missing_ok=True)
            self.sandbox.reg("delete", FRAMEWORK_KEY, "/f", "/reg:32")

    def test_libraries_beside_the_program_are_not_loaded(self):
        # The program run from the user's downloads folder, where any program of the user can
        # put a library of a name it uses, and Wine told to prefer such a library to its own.
        self.sandbox.reg("add", FRAMEWORK_KEY, "/f", "/reg:32")
        downloads = self.sandbox.user() / "Downloads" / "setup"
        downloads.mkdir(parents=True, exist_ok=True)
        program = downloads / "instalio.exe"
        shutil.copy(self.build.program, program)
        for name in PLANTED:
            shutil.copy(self.build.path / "bin" / "instalio-fixtures" / "fx_planted.dll",
                        downloads / name)
            self.sandbox.reg("add", DLL_OVERRIDES, "/v", name.lower().removesuffix(".dll"), "/d",
                             "native,builtin", "/f")
        try:
            self.process = self.sandbox.start(program=program)
            window = self.sandbox.screen().find(MAIN_TITLE, timeout=30)
            self.assertEqual(sorted(mark.name for mark in downloads.glob("*.loaded")), [])
            self.assertIsNotNone(window)
            self.assertEqual(self.wizard().interrupt(), 0)
        finally:
            driver.kill(self.process)
            self.sandbox.reg("delete", DLL_OVERRIDES.rpartition("\\")[0], "/f")
            shutil.rmtree(downloads)
            for name in CONTROL_FILES:
                (self.sandbox.system_folder() / name).unlink(missing_ok=True)
            self.sandbox.reg("delete", FRAMEWORK_KEY, "/f", "/reg:32")

    def test_a_system_library_that_cannot_be_loaded_is_named_in_the_error_box(self):
        # Wine told not to load the image library for this program.
        self.sandbox.reg("add", FRAMEWORK_KEY, "/f", "/reg:32")
        self.sandbox.reg("add", DLL_OVERRIDES, "/v", "msimg32", "/d", "", "/f")
        try:
            self.start()
            boxes = self.sandbox.boxes(wait=30)
            self.assertEqual(len(boxes), 1, boxes)
            title, text = boxes[0]
            self.assertEqual(title, "Error")
            self.assertTrue(text.startswith("Could not load system library: MSIMG32.dll\n"), text)
            self.assertIsNone(self.sandbox.screen().find(MAIN_TITLE))
            self.sandbox.boxes(ok=True)
            self.assertEqual(self.process.wait(timeout=30), 1)
            for name in CONTROL_FILES:
                self.assertFalse((self.sandbox.system_folder() / name).exists(), name)
        finally:
            driver.kill(self.process)
            self.sandbox.reg("delete", DLL_OVERRIDES.rpartition("\\")[0], "/f")
            self.sandbox.reg("delete", FRAMEWORK_KEY, "/f", "/reg:32")


def wait_for_one_to_end(processes, timeout=30.0):
    """The first of `processes` to end, waiting up to `timeout` s."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for process in processes:
            if process.poll() is not None:
                return process
        time.sleep(0.1)
    raise AssertionError("no copy ended")


if __name__ == "__main__":
    unittest.main(verbosity=2)
