"""The kestrelbay module against the program: the same case stepped in-process gives the
same bits, its arrays are the solver's own, and importing it maps no window library."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import numpy as np

SOURCE = Path(os.environ.get("KB_SOURCE_DIR", Path(__file__).resolve().parents[2]))
BINARY = os.environ.get("KB_BINARY", "")

import kestrelbay  # noqa: E402


def case_copy(example, tmp, **values):
    """The example in tmp, with the named value lines of grid.txt replaced."""
    dest = Path(tmp) / example
    shutil.copytree(SOURCE / "examples" / example, dest)
    grid = dest / "grid.txt"
    text = grid.read_text()
    for name, value in values.items():
        text, n = re.subn(rf"(?m)^{name}(\s+)\S+", rf"{name}\g<1>{value}", text, count=1)
        assert n == 1, name
    grid.write_text(text)
    return dest


def mapped(word):
    with open("/proc/self/maps") as maps:
        return word in maps.read()


DUMPS = ("ru", "rv", "r", "z", "t", "p", "x")


class SameBitsAsTheProgram(unittest.TestCase):
    # One example per kind of step: constant density, premixed flame, compressible.
    CASES = (("channel", 0), ("flame", 1), ("bow", 3))
    STEPS = 200

    @unittest.skipUnless(BINARY, "KB_BINARY names the program")
    def test_fields_after_steps_match_the_programs_dump(self):
        for example, mode in self.CASES:
            with self.subTest(example=example), tempfile.TemporaryDirectory() as tmp:
                # The program also dumps halfway, so a dump's side effects on the solver's
                # scratch would show as a difference here.
                folder = case_copy(example, tmp, nend=self.STEPS, ndump=self.STEPS // 2)
                env = dict(os.environ, SDL_VIDEODRIVER="dummy")
                run = subprocess.run([BINARY, "-C", str(folder), "--headless", "--case", "prog"],
                                     env=env, capture_output=True, text=True, timeout=600)
                self.assertEqual(run.returncode, 0, run.stderr)
                case = kestrelbay.Case(folder, project="mod")
                self.assertEqual(case.mode, mode)
                self.assertEqual(case.run(steps=self.STEPS), self.STEPS)
                self.assertEqual(case.step, self.STEPS)
                self.assertEqual(case.time, self.STEPS * case.dt)
                prog = folder / "prog" / "dump"
                f = case.fields
                p0 = None
                for prefix, name in (("r", "rho"), ("ru", "rhou"), ("rv", "rhov"),
                                     ("t", "T"), ("z", "scalar"), ("x", "rhox")):
                    want = np.fromfile(prog / f"{prefix}-{self.STEPS:09d}.dat", dtype="<f8")
                    got = f[name].ravel()
                    self.assertTrue(np.array_equal(got.view(np.uint64), want.view(np.uint64)),
                                    f"{example}: {name} differs from the program's dump")
                # The module's own dump holds the same bytes, markers and all.
                out = Path(case.write_dump())
                self.assertEqual(out, folder / "mod" / "dump")
                for prefix in DUMPS:
                    name = f"{prefix}-{self.STEPS:09d}.dat"
                    self.assertEqual((out / name).read_bytes(), (prog / name).read_bytes(),
                                     f"{example}: {name}")
                for name in (f"step-{self.STEPS:09d}.ok", f"state-{self.STEPS:09d}.bin"):
                    self.assertEqual((out / name).read_bytes(), (prog / name).read_bytes(),
                                     f"{example}: {name}")


class ViewsAndShapes(unittest.TestCase):
    def test_fields_are_views_of_the_solvers_arrays(self):
        case = kestrelbay.Case(SOURCE / "examples" / "channel")
        rho = case.fields["rho"]
        self.assertEqual(rho.shape, (case.ny, case.nx))
        self.assertFalse(rho.flags.owndata)
        # Two reads hand out the same memory, and a write through one is seen by the step.
        self.assertEqual(rho.__array_interface__["data"][0],
                         case.fields["rho"].__array_interface__["data"][0])
        ref = kestrelbay.Case(SOURCE / "examples" / "channel")
        ref.run(steps=1)
        rho[...] = rho * 1.5
        case.run(steps=1)
        self.assertFalse(np.array_equal(case.fields["rho"], ref.fields["rho"]))
        # The view outlives the name it was reached by.
        u = case.fields["rhou"]
        del case
        self.assertTrue(np.isfinite(u).all())

    def test_derived_quantities_are_fresh_copies(self):
        for example, has_mach in (("channel", False), ("flame", False), ("bow", True)):
            with self.subTest(example=example):
                case = kestrelbay.Case(SOURCE / "examples" / example)
                case.run(steps=3)
                f = case.fields
                self.assertEqual("mach" in f, has_mach)
                u, v = f["u"], f["v"]
                self.assertTrue(np.array_equal(u, f["rhou"] / f["rho"]))
                self.assertTrue(np.allclose(f["speed"], np.hypot(u, v), rtol=1e-12, atol=0))
                self.assertEqual(f["vorticity"].shape, (case.ny, case.nx))
                self.assertTrue(f["speed"].flags.owndata)
                with self.assertRaises(KeyError):
                    f["nonsense"]
                # Reading them leaves the run as it would have gone.
                ref = kestrelbay.Case(SOURCE / "examples" / example)
                ref.run(steps=6)
                case.run(steps=3)
                for name in ("rho", "rhou", "rhov", "p", "T", "scalar"):
                    self.assertTrue(np.array_equal(case.fields[name], ref.fields[name]), name)

    def test_coordinates_are_cell_centres_bottom_up(self):
        case = kestrelbay.Case(SOURCE / "examples" / "channel")
        self.assertEqual(case.x.shape, (case.nx,))
        self.assertEqual(case.y.shape, (case.ny,))
        self.assertEqual((case.x[0], case.y[0]), (0.0, 0.0))
        self.assertEqual((case.x[1], case.y[1]), (case.check_folder(case.folder)["dx"],
                                                  case.check_folder(case.folder)["dy"]))

    def test_run_until_stops_at_the_first_step_reaching_the_time(self):
        case = kestrelbay.Case(SOURCE / "examples" / "channel")
        case.run(until=10.5 * case.dt)
        self.assertEqual(case.step, 11)
        self.assertEqual(case.run(until=case.time), 0)


class Threads(unittest.TestCase):
    def test_run_lets_other_threads_go_on_and_refuses_a_second_run(self):
        import threading
        case = kestrelbay.Case(SOURCE / "examples" / "channel")
        started, done, errors = threading.Event(), [], []

        def run(steps):
            try:
                done.append(case.run(steps=steps))
            except RuntimeError as err:
                errors.append(str(err))

        def runner():
            started.set()
            run(150)

        t = threading.Thread(target=runner)
        t.start()
        started.wait()
        ticks = 0
        while t.is_alive():
            ticks += 1  # Python code runs while the case steps
            run(1)
        t.join()
        self.assertGreater(ticks, 0)
        self.assertEqual(case.step, sum(done))
        self.assertTrue(errors and all("another thread" in e for e in errors))

class Refusals(unittest.TestCase):
    def test_bad_cases_raise_case_error_with_the_issue_lines(self):
        with tempfile.TemporaryDirectory() as tmp:
            broken = case_copy("channel", tmp, nx=-4)
            no_picture = case_copy("cavity-re100", Path(tmp) / "b")
            (no_picture / "bc.bmp").unlink()
            for path in (Path(tmp) / "absent", Path(tmp), broken, no_picture):
                with self.subTest(path=path), self.assertRaises(kestrelbay.CaseError) as err:
                    kestrelbay.Case(path)
                self.assertTrue(err.exception.issues or "Cannot find" in str(err.exception))
                self.assertIsInstance(err.exception, ValueError)

    def test_a_project_is_a_folder_name_not_a_path(self):
        for project in ("..", ".", "../elsewhere", "a/b"):
            with self.subTest(project=project), self.assertRaises(kestrelbay.CaseError):
                kestrelbay.Case(SOURCE / "examples" / "channel", project=project)

    def test_check_lists_every_value_line(self):
        case = kestrelbay.Case(SOURCE / "examples" / "channel")
        rows = case.check()
        by_name = {r["name"]: r for r in rows}
        self.assertEqual(by_name["nx"]["used"], case.nx)
        self.assertEqual(by_name["nx"]["read"], case.nx)
        self.assertTrue(all({"name", "line", "read", "used", "meaning"} <= r.keys() for r in rows))


class NoWindowLibrary(unittest.TestCase):
    def test_import_maps_no_sdl(self):
        code = ("import kestrelbay, sys\n"
                "sys.exit(1 if 'libSDL2' in open('/proc/self/maps').read() else 0)\n")
        run = subprocess.run([sys.executable, "-c", code], env=os.environ)
        self.assertEqual(run.returncode, 0, "import kestrelbay mapped libSDL2")


if __name__ == "__main__":
    unittest.main()
