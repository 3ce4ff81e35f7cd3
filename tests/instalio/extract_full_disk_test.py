"""The extraction tool on a full disk: a member that cannot be written for want of space is
skipped as a file that could not be written (exit code 3), and the tool says so. The file of its
name stays as it was, no temporary file is left, and the members after it are extracted.

The tool runs in a Wine sandbox of its own (build/<preset>/wine-disk) whose wineserver starts in
a mount namespace of this test, where a small tmpfs is the full disk. Needs root for the
namespace; skipped (exit code 77) without."""

import os
import subprocess
import sys
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tests" / "instalio" / "fixtures"))
import rawcab  # noqa: E402

BUILD = Path(os.environ.get("INSTALIO_BUILD", ROOT / "build" / "win64")).resolve()
SANDBOX = BUILD / "wine-disk"
WINE_RUN = ROOT / "cmake" / "wine-run"
SKIPPED = 77


def windows(path):
    return "Z:" + str(path).replace("/", "\\")


class FullDisk(unittest.TestCase):
    def setUp(self):
        self.disk = SANDBOX / "disk"
        self.disk.mkdir(parents=True, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=128k", "tmpfs", str(self.disk)],
                       check=True)
        self.addCleanup(subprocess.run, ["umount", str(self.disk)], check=True)
        # The sandbox's wineserver must see the tmpfs: one started elsewhere is ended first.
        self.wine("--stop")
        self.addCleanup(self.wine, "--stop")

    def wine(self, *args):
        return subprocess.run([str(WINE_RUN), str(SANDBOX), *args], capture_output=True,
                              stdin=subprocess.DEVNULL, timeout=120)

    def test_a_member_without_room_is_skipped_and_the_rest_extracted(self):
        cabinet = SANDBOX / "full.cab"
        big = os.urandom(150_000).hex().encode()  # 300 KB, more than the disk holds
        cabinet.write_bytes(rawcab.cabinet([(b"first.txt", b"first"), (b"big.bin", big),
                                            (b"after.txt", b"after")]))
        out = self.disk / "out"
        out.mkdir()
        (out / "big.bin").write_bytes(b"installed")

        result = self.wine(BUILD / "bin" / "extract32.exe", "/Y", windows(cabinet), "/L",
                           windows(out), "*.*")
        stderr = result.stderr.decode("utf-8", "replace")
        self.assertEqual(result.returncode, 3, stderr)
        self.assertIn("big.bin: it could not be written: the disk is full", stderr)
        self.assertNotIn("damaged", stderr)
        self.assertEqual((out / "big.bin").read_bytes(), b"installed")
        self.assertEqual((out / "first.txt").read_bytes(), b"first")
        self.assertEqual((out / "after.txt").read_bytes(), b"after")
        self.assertEqual(sorted(p.name for p in out.iterdir()),
                         ["after.txt", "big.bin", "first.txt"])


if __name__ == "__main__":
    if os.geteuid() != 0:
        print("skipped: a mount namespace needs root")
        sys.exit(SKIPPED)
    if os.environ.get("INSTALIO_FULL_DISK_NAMESPACE") != "1":
        os.environ["INSTALIO_FULL_DISK_NAMESPACE"] = "1"
        os.execvp("unshare", ["unshare", "--mount", "--propagation", "private", sys.executable,
                              *sys.argv])
    unittest.main(verbosity=2)
