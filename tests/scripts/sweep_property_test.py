#!/usr/bin/env python3
"""Property tests of the sweep's template and study handling (Debian python3-hypothesis).

Any template bytes and any study text: the sweep either refuses with a message or writes
exactly the asked values onto exactly the asked lines, as the program splits and reads them.
"""
import os
import re
import sys
import tempfile
import types
import unittest

from hypothesis import HealthCheck, given, settings, strategies as st

TOP = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
SWEEP = os.path.join(TOP, "scripts", "kestrelbay-sweep")


def load_sweep_module():
    mod = types.ModuleType("kb_sweep")
    mod.__file__ = SWEEP
    with open(SWEEP) as f:
        exec(compile(f.read(), SWEEP, "exec"), mod.__dict__)
    return mod


sweep = load_sweep_module()
LINE_OF = {n: name for name, n in sweep.PARAM_LINES.items()}
C_BLANKS = b" \t\n\v\f\r"   # what the C library's isspace takes in the "C" locale


def program_reads(line):
    """Label and number of a value line as the program takes them (word, then strtod)."""
    words = re.split(rb"[ \t\n\v\f\r]+", line.strip(C_BLANKS))
    if len(words) < 2:
        return None
    m = sweep.NUMBER.match(words[1].decode("latin-1"))
    return (words[0], m.group(0)) if m else None


# Bytes of a heading or a comment: anything but a line feed (0x85, 0x0b, 0x1c... included).
free_text = st.binary(max_size=40).map(lambda b: b.replace(b"\n", b""))
labels = st.binary(min_size=1, max_size=12).map(
    lambda b: bytes(ch for ch in b if ch not in C_BLANKS) or b"v")
numbers = st.one_of(st.integers(-10**6, 10**6).map(str),
                    st.floats(allow_nan=False, allow_infinity=False, width=32).map(repr))


@st.composite
def templates(draw):
    lines = []
    for n in range(1, 100):
        if n in LINE_OF:
            lines.append(draw(labels) + b" " + draw(numbers).encode() + b" " + draw(free_text))
        else:
            lines.append(draw(free_text))
    return b"\n".join(lines) + b"\n"


class TemplateProperties(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="kb-sweep-prop-")
        with open(os.path.join(self.dir, "bc.bmp"), "wb") as f:
            f.write(b"BM")

    def tearDown(self):
        for name in os.listdir(self.dir):
            os.unlink(os.path.join(self.dir, name))
        os.rmdir(self.dir)

    @settings(max_examples=200, deadline=None, database=None,
              suppress_health_check=[HealthCheck.too_slow])
    @given(templates(), st.dictionaries(st.sampled_from(sorted(sweep.PARAM_LINES)), numbers,
                                        max_size=6))
    def test_only_the_asked_lines_change_and_hold_the_asked_values(self, raw, asked):
        with open(os.path.join(self.dir, "grid.txt"), "wb") as f:
            f.write(raw)
        template = sweep.Template(self.dir)
        overrides = {}
        for name, text in asked.items():
            try:
                overrides[name] = sweep.parse_number(name, text)[1]
            except ValueError:
                pass
        out = template.render(overrides).split(b"\n")
        before = raw.split(b"\n")
        self.assertEqual(len(out), len(before))
        for n, (a, b) in enumerate(zip(before, out), 1):
            name = LINE_OF.get(n)
            if name in overrides:
                got = program_reads(b)
                self.assertIsNotNone(got, b)
                self.assertEqual(got[0], program_reads(a)[0])
                self.assertEqual(float(sweep.to_float(got[1])), float(overrides[name]))
            else:
                self.assertEqual(a, b)


class StudyProperties(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="kb-sweep-prop-")
        with open(os.path.join(cls.dir, "bc.bmp"), "wb") as f:
            f.write(b"BM")
        with open(os.path.join(TOP, "examples", "channel", "grid.txt"), "rb") as f:
            grid = f.read()
        with open(os.path.join(cls.dir, "grid.txt"), "wb") as f:
            f.write(grid)
        cls.template = sweep.Template(cls.dir)

    cells = st.one_of(numbers, st.text(max_size=12), st.just(""), st.just('"'),
                      st.text(alphabet="0123456789.eE+-x", max_size=10))

    @settings(max_examples=200, deadline=None, database=None)
    @given(st.lists(st.sampled_from(["name", "visc", "nx", "nend", "u1", "bogus", "ptype"]),
                    min_size=1, max_size=4),
           st.lists(st.lists(cells, min_size=0, max_size=5), max_size=5),
           st.sampled_from(["\n", "\r\n", "\r"]))
    def test_any_study_is_refused_with_a_message_or_gives_cases_the_program_reads(
            self, header, rows, newline):
        text = newline.join([",".join(header)] + [",".join(r) for r in rows]) + newline
        path = os.path.join(self.dir, "study.csv")
        with open(path, "w", encoding="utf-8", newline="") as f:
            f.write(text)
        try:
            _, cases = sweep.read_study(path, self.template)
        except sweep.Refusal as e:
            self.assertTrue(str(e).strip())
            return
        for c in cases:
            self.assertIsNone(sweep.name_problem(c.name))
            for name, written in c.overrides.items():
                line = c.grid.split(b"\n")[sweep.PARAM_LINES[name] - 1]
                self.assertEqual(program_reads(line)[1], written)


if __name__ == "__main__":
    unittest.main()
