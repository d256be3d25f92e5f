"""Reading a finished case from Python: open_project and the kestrel_dump.py command line."""

import json
import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import numpy as np

sys.path.insert(0, str(Path(__file__).resolve().parent))
from test_module import BINARY, SOURCE, case_copy  # noqa: E402

import kestrelbay  # noqa: E402

DUMP_SCRIPT = SOURCE / "scripts" / "kestrel_dump.py"


@unittest.skipUnless(BINARY, "KB_BINARY names the program")
class FinishedCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        folder = case_copy("cavity-re100", cls.tmp.name, nend=40, ndump=20)
        run = subprocess.run([BINARY, "-C", str(folder), "--headless", "--case", "prog"],
                             env=dict(os.environ, SDL_VIDEODRIVER="dummy"),
                             capture_output=True, text=True, timeout=300)
        assert run.returncode == 0, run.stderr
        cls.project = folder / "prog"

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_steps_fields_and_history(self):
        p = kestrelbay.open_project(self.project)
        self.assertEqual(p.steps, [0, 20, 40])
        self.assertEqual(p.run["nx"], 67)
        f = p.load(40)
        raw = np.fromfile(self.project / "dump" / "ru-000000040.dat", "<f8").reshape(67, 67)
        self.assertTrue(np.array_equal(f["rhou"], raw))
        self.assertTrue(np.array_equal(f["u"], f["rhou"] / f["rho"]))
        self.assertTrue(np.array_equal(f["p"], f["p-p0"] + p.run["p0"]))
        self.assertEqual(f["t"], 40 * p.run["dt"])
        h = p.history
        self.assertTrue(np.array_equal(h["step"], np.arange(41)))
        self.assertEqual(p.probes, {})

    def test_a_step_not_dumped_names_the_nearest(self):
        p = kestrelbay.open_project(self.project)
        for step, near in ((25, "20 or 40"), (-3, "0"), (99, "40")):
            with self.subTest(step=step), self.assertRaises(KeyError) as err:
                p.load(step)
            self.assertIn(f"nearest dumped: {near}", err.exception.args[0])

    def test_damaged_dumps_are_refused_not_read(self):
        with tempfile.TemporaryDirectory() as tmp:
            copy = Path(tmp) / "prog"
            subprocess.run(["cp", "-r", str(self.project), str(copy)], check=True)
            data = copy / "dump" / "rv-000000020.dat"
            bytes_ = bytearray(data.read_bytes())
            bytes_[len(bytes_) // 2] ^= 0x40  # one bit of a cell inside the cavity
            data.write_bytes(bytes_)
            (copy / "dump" / "r-000000040.dat").unlink()
            p = kestrelbay.open_project(copy)
            for step in (20, 40):
                with self.subTest(step=step), self.assertRaises(kestrelbay.CaseError):
                    p.load(step)
            self.assertEqual(p.load(0)["step"], 0)

    def test_not_a_project(self):
        with tempfile.TemporaryDirectory() as tmp:
            with self.assertRaises(kestrelbay.CaseError):
                kestrelbay.open_project(tmp)
            Path(tmp, "run.json").write_text("{ not json")
            with self.assertRaises(kestrelbay.CaseError):
                kestrelbay.open_project(tmp)

    def test_command_line(self):
        def cli(*args):
            return subprocess.run([sys.executable, str(DUMP_SCRIPT), *map(str, args)],
                                  capture_output=True, text=True)
        r = cli("--help")
        self.assertEqual(r.returncode, 0)
        self.assertIn("usage: kestrel_dump.py", r.stdout)
        r = cli(self.project)
        self.assertEqual((r.returncode, r.stdout.split()), (0, ["0", "20", "40"]))
        r = cli(self.project, 40)
        self.assertEqual(r.returncode, 0)
        self.assertIn("step 40", r.stdout)
        r = cli(self.project, 30)
        self.assertEqual(r.returncode, 1)
        self.assertIn("nearest dumped: 20 or 40", r.stderr)
        self.assertNotIn("Traceback", r.stderr)
        r = cli(self.project, "x")
        self.assertEqual(r.returncode, 2)

    def test_plain_reader_without_the_package_agrees(self):
        # As installed beside the program: no package to import, no build tree beside it.
        with tempfile.TemporaryDirectory() as tmp:
            script = Path(tmp) / "kestrel_dump.py"
            script.write_bytes(DUMP_SCRIPT.read_bytes())
            env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
            code = ("import sys, json; sys.path.insert(0, %r); import kestrel_dump as kd\n"
                    "if kd._kb is not None:\n    print('package'); sys.exit(0)\n"
                    "f = kd.load(%r, 20)\n"
                    "print(json.dumps({k: v.tolist() if hasattr(v, 'tolist') else v"
                    " for k, v in f.items()}))\n"
                    "try:\n    kd.load(%r, 25)\nexcept KeyError as e:\n    print(e.args[0])\n"
                    % (tmp, str(self.project), str(self.project)))
            r = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                               env=env, cwd=tmp)
            self.assertEqual(r.returncode, 0, r.stderr)
            if r.stdout.strip() == "package":
                self.skipTest("the package is installed for this interpreter")
            plain_json, message = r.stdout.strip().split("\n")
            plain = json.loads(plain_json)
            full = kestrelbay.open_project(self.project).load(20)
            self.assertEqual(sorted(plain), sorted(full))
            for k in ("rho", "u", "p", "x"):
                self.assertTrue(np.array_equal(np.array(plain[k]), full[k]), k)
            self.assertIn("nearest dumped: 20 or 40", message)


if __name__ == "__main__":
    unittest.main()
