#!/usr/bin/env python3
"""Tests of scripts/kestrelbay-sweep. Usage: sweep_test.py [--binary PATH] [unittest args]

Without --binary (or KESTRELBAY_BINARY) the runs of the real program are skipped; the rest
uses a small stand-in program so outcomes such as divergence can be produced on demand.
"""
import contextlib
import csv
import io
import os
import re
import shutil
import stat
import subprocess
import sys
import tempfile
import textwrap
import time
import types
import unittest

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SWEEP = os.path.join(TOP, "scripts", "kestrelbay-sweep")
BINARY = os.environ.get("KESTRELBAY_BINARY", "")
if "--binary" in sys.argv:      # taken before unittest sees the arguments
    _i = sys.argv.index("--binary")
    BINARY = os.path.abspath(sys.argv[_i + 1])
    del sys.argv[_i:_i + 2]

needs_parallel = unittest.skipUnless(shutil.which("parallel"), "GNU parallel is not installed")


def load_sweep_module():
    # The script has no .py ending, so it is run into a fresh module by hand.
    mod = types.ModuleType("kb_sweep")
    mod.__file__ = SWEEP
    with open(SWEEP) as f:
        exec(compile(f.read(), SWEEP, "exec"), mod.__dict__)
    return mod


sweep = load_sweep_module()

# The channel example made tiny: 16 x 8 cells, 20 steps (the program resamples bc.bmp).
TINY = {"nx": "16", "ny": "8", "nend": "20", "nfig": "10", "ndump": "10"}

# Stand-in for the program: records its calls, runs "steps" and can refuse or diverge
# depending on the viscosity written into grid.txt.
FAKE = textwrap.dedent("""\
    #!/bin/sh
    echo "$PWD|$*" >> "{log}"
    case "$1" in
      --help) {help}; exit 0 ;;
      --check) if grep -q '^visc *0.5' grid.txt; then echo "kestrelbay: viscosity refused" >&2; exit 2; fi
               echo "mode 0"; exit 0 ;;
    esac
    name=$3
    echo "threads ${{OMP_NUM_THREADS:-unset}}" >&2
    mkdir -p "$name/dump" "$name/figs"
    printf 'step,eps\\n1,0.5\\n' > "$name/history.csv"
    if grep -q '^visc *0.25' grid.txt; then
      echo "step 7/20  10 steps/s" >&2
      printf '7,inf\\n' >> "$name/history.csv"
      echo "kestrelbay: diverged at step 7" >&2
      exit 3
    fi
    : > "$name/figs/figure-000000020.bmp"
    printf '20,0.01\\n' >> "$name/history.csv"
    printf '{{"run": {{"status": "finished", "unconverged_solves": 2}}, "derived": {{"reynolds_number": 100}},
      "coefficients": {{"St": 0.165, "St_uncertainty": 0.004, "Cd": {{"mean": 1.4, "rms": 0.01}},
      "Cl": {{"mean": 0.0, "rms": 0.23}}, "Cm": {{"mean": 0.0, "rms": 0.002}}}}}}' > "$name/run.json"
    exit 0
    """)


def run_sweep(*args, env=None):
    full_env = dict(os.environ)
    full_env.update(env or {})
    return subprocess.run([sys.executable, SWEEP, *args], capture_output=True, text=True,
                          env=full_env, timeout=300)


def read_text(path):
    with open(path, encoding="latin-1") as f:
        return f.read()


def read_summary(out):
    with open(os.path.join(out, "summary.csv"), newline="") as f:
        return list(csv.DictReader(f))


class SweepTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="kb-sweep-")
        self.template = os.path.join(self.tmp, "template")
        os.mkdir(self.template)
        channel = os.path.join(TOP, "examples", "channel")
        shutil.copy(os.path.join(channel, "bc.bmp"), self.template)
        lines = read_text(os.path.join(channel, "grid.txt")).splitlines(True)
        for name, value in TINY.items():
            n = sweep.PARAM_LINES[name] - 1
            label = lines[n].split()[0]
            lines[n] = f"{label:<10} {value}\n"
        with open(os.path.join(self.template, "grid.txt"), "w", encoding="latin-1") as f:
            f.writelines(lines)
        self.out = os.path.join(self.tmp, "out")
        self.log = os.path.join(self.tmp, "fake.log")

    def tearDown(self):
        shutil.rmtree(self.tmp, ignore_errors=True)

    def study(self, text, name="study.csv"):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write(textwrap.dedent(text))
        return path

    def fake(self, with_check=False):
        path = os.path.join(self.tmp, "fake-kestrelbay")
        help_text = 'echo "  --check   prints the parameters"' if with_check else "echo usage"
        with open(path, "w") as f:
            f.write(FAKE.format(log=self.log, help=help_text))
        os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)
        return path

    def fake_runs(self):
        return [c for c in self.fake_calls() if "--case" in c]

    def fake_calls(self):
        if not os.path.exists(self.log):
            return []
        return [ln.split("|", 1)[1] for ln in read_text(self.log).splitlines()]

    def status_files(self):
        found = {}
        for name in sorted(os.listdir(self.out)):
            p = os.path.join(self.out, name, "status")
            if os.path.exists(p):
                found[name] = read_text(p)
        return found

    # ------------------------------------------------------------------ the real program

    @unittest.skipUnless(BINARY, "no kestrelbay binary given")
    @needs_parallel
    def test_six_cases_with_two_jobs_then_nothing_left_to_run(self):
        study = self.study("""\
            name,visc,scheme,u1
            slow,0.001,1,1.0
            fast,0.001,1,2.0
            ,0.01,0,1.0
            lw,0.001,2,1.0
            LW2,0.002,3,1.0
            thick,0.05,1,0.5
            """)
        r = run_sweep(self.template, study, self.out, "--jobs", "2", "--binary", BINARY)
        self.assertEqual(r.returncode, 0, r.stderr)
        rows = read_summary(self.out)
        self.assertEqual([x["name"] for x in rows],
                         ["slow", "fast", "case-3", "lw", "LW2", "thick"])
        for x in rows:
            self.assertEqual((x["status"], x["exit_status"], x["steps"]), ("finished", "0", "20"),
                             x)
            self.assertGreater(float(x["wall_s"]), 0)
        self.assertEqual(rows[2]["visc"], "0.01")
        self.assertTrue(os.path.isdir(os.path.join(self.out, "fast", "fast", "dump")))
        grid = read_text(os.path.join(self.out, "thick", "grid.txt")).splitlines()
        self.assertEqual(grid[52].split()[:2], ["visc", "0.05"])
        self.assertEqual(grid[27].split()[:2], ["u1", "0.5"])

        before = self.status_files()
        r = run_sweep(self.template, study, self.out, "--jobs", "2", "--binary", BINARY)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("0 to run", r.stderr)
        self.assertEqual(self.status_files(), before)
        self.assertEqual(len(read_summary(self.out)), 6)

    @unittest.skipUnless(BINARY, "no kestrelbay binary given")
    @needs_parallel
    def test_the_program_refuses_a_picture_it_cannot_read(self):
        with open(os.path.join(self.template, "bc.bmp"), "wb") as f:
            f.write(b"not a picture")
        study = self.study("visc\n0.001\n")
        r = run_sweep(self.template, study, self.out, "--binary", BINARY)
        # The program's --check refuses it before any case runs.
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("row 1", r.stderr)
        self.assertIn("bc.bmp", r.stderr)

    # ------------------------------------------------------------------ resuming

    @needs_parallel
    def test_an_interrupted_or_changed_case_runs_again_and_only_it(self):
        fake = self.fake()
        study = self.study("name,visc\na,0.001\nb,0.002\nc,0.003\n")
        self.assertEqual(run_sweep(self.template, study, self.out, "--binary", fake).returncode, 0)
        before = self.status_files()
        # b was killed while running: its outcome never got renamed into place.
        os.unlink(os.path.join(self.out, "b", "status"))
        os.rename(os.path.join(self.out, "b", "run.log"), os.path.join(self.out, "b", "run.log.part"))
        r = run_sweep(self.template, study, self.out, "--binary", fake, "--collect")
        self.assertEqual([x["status"] for x in read_summary(self.out)],
                         ["finished", "interrupted", "finished"])
        # ... and c's viscosity was changed in the study meanwhile.
        study = self.study("name,visc\na,0.001\nb,0.002\nc,0.004\n")
        open(self.log, "w").close()
        r = run_sweep(self.template, study, self.out, "--binary", fake)
        self.assertEqual(r.returncode, 0, r.stderr)
        ran = sorted(call.split()[-1] for call in self.fake_calls() if "--case" in call)
        self.assertEqual(ran, ["b", "c"])
        self.assertEqual(self.status_files()["a"], before["a"])
        self.assertEqual([x["visc"] for x in read_summary(self.out)], ["0.001", "0.002", "0.004"])
        self.assertEqual({x["status"] for x in read_summary(self.out)}, {"finished"})

    @needs_parallel
    def test_divergence_steps_and_history_reach_the_summary(self):
        fake = self.fake()
        study = self.study("name,visc\ncalm,0.001\nwild,0.25\n")
        r = run_sweep(self.template, study, self.out, "--binary", fake)
        self.assertEqual(r.returncode, 1, r.stderr)
        calm, wild = read_summary(self.out)
        self.assertEqual((calm["status"], calm["steps"], calm["diverged_at"], calm["history_last"]),
                         ("finished", "20", "", "20,0.01"))
        self.assertEqual((wild["status"], wild["exit_status"], wild["steps"], wild["diverged_at"],
                          wild["history_last"]), ("diverged", "3", "7", "7", "7,inf"))
        self.assertIn("diverged at step 7", r.stdout)
        # What the run recorded in run.json, each in its own column; none without one.
        self.assertEqual((calm["run_status"], calm["Re [1]"], calm["St [1]"],
                          calm["St_uncertainty [1]"], calm["Cd_mean [1]"], calm["Cl_rms [1]"],
                          calm["unconverged_solves"]),
                         ("finished", "100.0", "0.165", "0.004", "1.4", "0.23", "2"))
        self.assertEqual((wild["run_status"], wild["St [1]"], wild["Cd_mean [1]"]), ("", "", ""))

    # ------------------------------------------------------------------ refused studies

    def test_refused_studies_are_reported_with_their_row_before_anything_runs(self):
        cases = [
            ("name,visk\na,1\n", ["header (line 1), column 2: unknown parameter 'visk'",
                                  "did you mean 'visc'"]),
            ("nx,ny\n16,8\n4,8\n", ["row 2 (line 3): nx = 4, ny = 8"]),
            ("lx\n0\n", ["row 1 (line 2): lx = 0: needs to be positive"]),
            ("ly\n-0.5\n", ["row 1 (line 2): ly = -0.5"]),
            ("dtdiv\n2\n0\n", ["row 2 (line 3): dtdiv = 0"]),
            ("nend\n-1\n", ["nend = -1 is below nstart = 0"]),
            ("nstart,nend\n10,20\n", ["nstart = 10"]),
            ("mode\n4\n", ["mode = 4"]),
            ("scheme\n6\n", ["scheme = 6"]),
            ("scheme\n5\n", ["scheme = 5 (WENO) can be used only with mode 3"]),
            ("mode,R\n1,0\n", ["R = 0"]),
            ("scale,nx\n200,100\n", ["scale*nx"]),
            ("projection\n2\n", ["projection = 2"]),
            ("visc\nabc\n", ["visc = 'abc' is not a number"]),
            ("visc\nnan\n", ["not a number"]),
            ("visc\n1e999\n", ["out of range"]),
            ("visc\n1_0\n", ["not a number"]),
            ("nx\n16.5\n", ["nx = '16.5' needs a whole number"]),
            ("name,visc\n../evil,1\n", ["name '../evil'"]),
            ("name,visc\na/b,1\n", ["name 'a/b'"]),
            ("name,visc\n-rf,1\n", ["name '-rf'"]),
            ("name,visc\nhas space,1\n", ["name 'has space'"]),
            ("name,visc\n$(id),1\n", ["name '$(id)'"]),
            ("name,visc\nsummary.csv,1\n", ["a file the sweep writes"]),
            ("name,visc\n" + "x" * 31 + ",1\n", ["longer than 30"]),
            ("name,visc\nA,1\na,2\n", ["row 2 (line 3): name 'a' is already used by row 1"]),
            ("name,visc\na,1,2\n", ["row 1 (line 2): 3 fields, the header has 2"]),
            ("visc,visc\n1,2\n", ["'visc' appears twice"]),
            ("visc\n", ["no cases"]),
        ]
        fake = self.fake()
        for text, expected in cases:
            with self.subTest(study=text):
                err = io.StringIO()
                with contextlib.redirect_stderr(err):   # in-process: the table stays quick
                    code = sweep.main([self.template, self.study(text), self.out,
                                       "--binary", fake])
                self.assertEqual(code, 2, err.getvalue())
                for e in expected:
                    self.assertIn(e, err.getvalue())
                self.assertIn("nothing was run", err.getvalue())
                self.assertFalse(os.path.exists(self.out))
        self.assertEqual(self.fake_calls(), [])

    def test_every_problem_of_a_study_is_reported_at_once(self):
        r = run_sweep(self.template, self.study("name,visk,nx\na,1,16\nb,1,3\nc,1,x\n"), self.out,
                      "--binary", self.fake())
        self.assertEqual(r.returncode, 2)
        self.assertIn("unknown parameter 'visk'", r.stderr)
        self.assertIn("row 2 (line 3): nx = 3", r.stderr)
        self.assertIn("row 3 (line 4): nx = 'x'", r.stderr)

    def test_the_programs_own_check_runs_before_any_case(self):
        fake = self.fake(with_check=True)
        r = run_sweep(self.template, self.study("visc\n0.001\n0.5\n"), self.out, "--binary", fake)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("row 2 (line 3), case case-2: the program refuses it", r.stderr)
        self.assertIn("viscosity refused", r.stderr)
        calls = self.fake_calls()
        self.assertEqual(sum(c.startswith("--check") for c in calls), 2)
        self.assertFalse(any("--case" in c for c in calls))

    # ------------------------------------------------------------------ grid.txt

    def test_only_the_value_after_the_label_changes(self):
        grid = os.path.join(self.template, "grid.txt")
        lines = read_text(grid).splitlines(True)
        lines[52] = "visc\t\t0.001   # air-ish, see notes\r\n"   # tabs, comment, CRLF
        lines[0] = "Kestrelbay case 3 4 5 -- \xe9t\xe9\n"        # heading: never a value
        lines.append("extra line 100 stays\n")
        with open(grid, "w", encoding="latin-1", newline="") as f:
            f.writelines(lines)
        template = sweep.Template(self.template)
        out = template.render({"visc": "0.02", "nx": "32"}).decode("latin-1").splitlines(True)
        self.assertEqual(len(out), len(lines))
        self.assertEqual(out[52], "visc\t\t0.02   # air-ish, see notes\r\n")
        self.assertEqual(out[3], lines[3].replace("16", "32"))
        changed = [i for i, (a, b) in enumerate(zip(lines, out)) if a != b]
        self.assertEqual(changed, [3, 52])

    def test_only_a_line_feed_ends_a_line(self):
        # Bytes Python's splitlines() also splits at: UTF-8 "Å", "х", "ą" hold 0x85; cp1252
        # "…" is 0x85; and the ASCII separators.
        grid = os.path.join(self.template, "grid.txt")
        with open(grid, "rb") as f:
            lines = f.read().split(b"\n")
        for heading, odd in [(1, "Å".encode()), (11, "х".encode() + b"\x0b"),
                             (19, "ą".encode() + b"\x0c"), (27, b"\x85\x1c\x1d\x1e"),
                             (90, "…".encode("cp1252") + "Å".encode())]:
            lines[heading - 1] += b" " + odd
        with open(grid, "wb") as f:
            f.write(b"\n".join(lines))
        out = sweep.Template(self.template).render(
            {"ptype": "2", "pamp": "0.0625", "pwave": "3.5"}).split(b"\n")
        self.assertEqual(len(out), len(lines))
        for name, value in (("ptype", b"2"), ("pamp", b"0.0625"), ("pwave", b"3.5")):
            n = sweep.PARAM_LINES[name]
            with self.subTest(name=name):
                self.assertEqual(out[n - 1].split()[:2], [lines[n - 1].split()[0], value])
        changed = [i + 1 for i, (a, b) in enumerate(zip(lines, out)) if a != b]
        self.assertEqual(changed, [91, 92, 93])

    def test_the_parameter_lines_are_the_programs(self):
        # The program's own table of value lines: line, name, and whether it is an int.
        with open(os.path.join(TOP, "casefiles", "params.cpp")) as f:
            rows = re.findall(r'\{(\d+), "(\w+)", ([ID])\(', f.read())
        program = {name: int(line) for line, name, _ in rows if name != "spare"}
        ints = {name for _, name, kind in rows if kind == "I"}
        self.assertGreater(len(program), 70)
        self.assertEqual(sweep.PARAM_LINES, program)
        # line 98 is read as a double and only ever compared with 1
        self.assertEqual(sweep.INT_PARAMS - {"projection"}, ints)

    def test_values_are_written_in_a_form_the_program_reads(self):
        for name, text, written in [("visc", " 1E-3 ", "0.001"), ("u1", "+2", "2.0"),
                                    ("u1", "-.5", "-0.5"), ("nx", "64.0", "64"),
                                    ("nend", "2e3", "2000"), ("nx", "0x10", "16"),
                                    ("u1", "-0x1.8p1", "-3.0")]:
            with self.subTest(name=name, text=text):
                self.assertEqual(sweep.parse_number(name, text)[1], written)

    def test_a_hex_value_in_the_template_reads_as_the_program_reads_it(self):
        grid = os.path.join(self.template, "grid.txt")
        lines = read_text(grid).splitlines(True)
        lines[3] = "nx 0x10\n"
        with open(grid, "w", encoding="latin-1") as f:
            f.writelines(lines)
        self.assertEqual(sweep.Template(self.template).values["nx"], 16.0)

    def test_a_csv_line_the_reader_cannot_take_is_refused_with_its_line(self):
        study = self.study("visc\n0.001\n" + "x" * 200_000 + "\n")
        r = run_sweep(self.template, study, self.out, "--binary", self.fake())
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("line 3", r.stderr)
        self.assertNotIn("Traceback", r.stderr)

    @needs_parallel
    def test_folders_that_lead_outside_out_dir_are_refused_before_anything_runs(self):
        user = os.path.join(self.tmp, "user-files")
        os.mkdir(user)
        with open(os.path.join(user, "precious"), "w") as f:
            f.write("keep me")

        def case_link(out):
            os.makedirs(out)
            os.symlink(user, os.path.join(out, "a"))

        def lock_link(out):
            os.makedirs(os.path.join(out, ".sweep"))
            os.symlink(os.path.join(user, "precious"), os.path.join(out, ".sweep", "lock"))

        def state_link(out):
            os.makedirs(out)
            os.symlink(user, os.path.join(out, ".sweep"))

        for what, make, out, name, says in [
                ("case folder a link", case_link, self.out, "a", "is a link"),
                ("lock a link", lock_link, self.out, "a", "a link is refused"),
                ("state folder a link", state_link, self.out, "a", "is a link"),
                ("a row named like the template", None, self.tmp, "template",
                 "is the template itself")]:
            with self.subTest(what):
                shutil.rmtree(self.out, ignore_errors=True)
                if make:
                    make(out)
                grid_before = read_text(os.path.join(self.template, "grid.txt"))
                r = run_sweep(self.template, self.study(f"name,visc\n{name},0.002\n"), out,
                              "--binary", self.fake())
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(says, r.stderr)
                self.assertEqual(os.listdir(user), ["precious"])
                self.assertEqual(read_text(os.path.join(user, "precious")), "keep me")
                self.assertEqual(read_text(os.path.join(self.template, "grid.txt")), grid_before)
                self.assertEqual(self.fake_runs(), [])

    @needs_parallel
    def test_the_lock_outlives_a_killed_sweep_while_its_cases_run(self):
        slow = os.path.join(self.tmp, "slow-kestrelbay")
        with open(slow, "w") as f:
            f.write("#!/bin/sh\n[ \"$1\" = --help ] && exit 0\nsleep 3\nexit 0\n")
        os.chmod(slow, 0o755)
        study = self.study("visc\n0.001\n0.002\n")
        p = subprocess.Popen([sys.executable, SWEEP, self.template, study, self.out,
                              "--binary", slow], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        runlog = os.path.join(self.out, "case-1", "run.log.part")
        for _ in range(200):
            if os.path.exists(runlog):
                break
            time.sleep(0.05)
        p.kill()
        p.wait()
        r = run_sweep(self.template, study, self.out, "--binary", slow)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertIn("another sweep", r.stderr)
        time.sleep(3.5)     # the orphaned cases end, and with them the lock
        r = run_sweep(self.template, study, self.out, "--binary", slow)
        self.assertNotIn("another sweep", r.stderr)

    @needs_parallel
    def test_probes_and_program_options_reach_every_case(self):
        with open(os.path.join(self.template, "probes.txt"), "w") as f:
            f.write("0.5 0.25\n")
        r = run_sweep(self.template, self.study("visc\n0.001\n0.002\n"), self.out,
                      "--binary", self.fake(), "--vtk", "--png", "--figure", "field")
        self.assertEqual(r.returncode, 0, r.stderr)
        for case in ("case-1", "case-2"):
            self.assertEqual(read_text(os.path.join(self.out, case, "probes.txt")), "0.5 0.25\n")
        runs = self.fake_runs()
        self.assertEqual(len(runs), 2)
        for run in runs:
            self.assertTrue(run.endswith("--vtk --png --figure field"), run)

    def test_slurm_with_nothing_left_removes_the_old_script(self):
        fake = self.fake()
        study = self.study("visc\n0.001\n")
        r = run_sweep(self.template, study, self.out, "--slurm", "--binary", fake)
        self.assertEqual(r.returncode, 0, r.stderr)
        script = read_text(os.path.join(self.out, "sweep.slurm"))
        self.assertIn("#SBATCH --cpus-per-task=1", script)
        # the case finishes (as the array task would run it)
        subprocess.run(["sh", os.path.join(self.out, ".sweep", "run-case.sh"),
                        os.path.join(self.out, "case-1"), fake, "case-1"], check=True)
        r = run_sweep(self.template, study, self.out, "--slurm", "--binary", fake)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("nothing left to run", r.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.out, "sweep.slurm")))

    # ------------------------------------------------------------------ slurm and hosts

    def test_slurm_writes_an_array_with_one_command_per_case(self):
        fake = self.fake()
        study = self.study("name,visc\nlow,0.001\nmid,0.002\nhigh,0.004\n")
        r = run_sweep(self.template, study, self.out, "--slurm", "--binary", fake)
        self.assertEqual(r.returncode, 0, r.stderr)
        script = read_text(os.path.join(self.out, "sweep.slurm"))
        self.assertIn("#SBATCH --array=0-2\n", script)
        commands = [ln for ln in script.splitlines() if ") exec " in ln]
        self.assertEqual(len(commands), 3)
        for i, name in enumerate(["low", "mid", "high"]):
            self.assertTrue(commands[i].strip().startswith(f"{i}) exec sh "))
            self.assertIn(os.path.join(self.out, name) + " ", commands[i])
        self.assertEqual(self.fake_runs(), [])
        self.assertEqual(subprocess.run(["bash", "-n", os.path.join(self.out, "sweep.slurm")])
                         .returncode, 0)
        # What one array task does on a node:
        r = subprocess.run(["bash", os.path.join(self.out, "sweep.slurm")], cwd=self.tmp,
                           env=dict(os.environ, SLURM_ARRAY_TASK_ID="1"))
        self.assertEqual(r.returncode, 0)
        self.assertEqual(list(self.status_files()), ["mid"])
        r = run_sweep(self.template, study, self.out, "--collect", "--binary", fake)
        self.assertEqual([x["status"] for x in read_summary(self.out)],
                         ["pending", "finished", "pending"])

    @needs_parallel
    def test_hosts_file_goes_to_parallel(self):
        hosts = os.path.join(self.tmp, "hosts")
        with open(hosts, "w") as f:
            f.write("2/localhost\n")
        r = run_sweep(self.template, self.study("visc\n0.001\n0.002\n"), self.out, "--dry-run",
                      "--hosts", hosts, "--jobs", "3", "--binary", self.fake())
        self.assertEqual(r.returncode, 0, r.stderr)
        cmd = r.stdout.strip().split()
        self.assertEqual(cmd[0], "parallel")
        self.assertEqual(cmd[cmd.index("--sshloginfile") + 1], hosts)
        self.assertEqual(cmd[cmd.index("--jobs") + 1], "3")
        self.assertEqual(self.fake_runs(), [])
        jobs = read_text(os.path.join(self.out, ".sweep", "jobs.tsv")).splitlines()
        self.assertEqual([j.split("\t")[1] for j in jobs],
                         [os.path.join(self.out, "case-1"), os.path.join(self.out, "case-2")])

    @needs_parallel
    def test_cases_run_on_a_host_over_ssh(self):
        # No ssh server here: a stand-in ssh that runs the remote command locally still takes
        # the study through parallel's remote path (its quoting, its remote wrapper).
        ssh = os.path.join(self.tmp, "ssh")
        with open(ssh, "w") as f:
            f.write(textwrap.dedent(f"""\
                #!/bin/sh
                echo "$*" >> "{self.tmp}/ssh.log"
                while [ $# -gt 0 ]; do case "$1" in -l|-p|-o|-i|-S) shift 2 ;; -*) shift ;; *) break ;; esac; done
                shift
                [ "$1" = "--" ] && shift
                exec sh -c "$*"
                """))
        os.chmod(ssh, 0o755)
        hosts = os.path.join(self.tmp, "hosts")
        with open(hosts, "w") as f:
            f.write("1/localhost\n")
        r = run_sweep(self.template, self.study("visc\n0.001\n0.002\n"), self.out,
                      "--hosts", hosts, "--binary", self.fake(), env={"PARALLEL_SSH": ssh})
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual({x["status"] for x in read_summary(self.out)}, {"finished"})
        self.assertTrue(read_text(os.path.join(self.tmp, "ssh.log")).startswith("localhost"))
        # one case per core: each case itself on one thread
        self.assertIn("threads 1", read_text(os.path.join(self.out, "case-1", "run.log")))

    @needs_parallel
    def test_a_hostile_output_path_is_only_a_path(self):
        out = os.path.join(self.tmp, "out $(touch PWNED) 'q' `x`")
        r = run_sweep(self.template, self.study("visc\n0.001\n"), out, "--binary", self.fake())
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(read_summary(out)[0]["status"], "finished")
        self.assertFalse(os.path.exists(os.path.join(self.tmp, "PWNED")))
        self.assertFalse(any("PWNED" in n for n in os.listdir(os.getcwd())))


if __name__ == "__main__":
    unittest.main()
