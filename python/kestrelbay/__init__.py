"""Kestrelbay from Python: load a case folder, step it in-process, read its fields as numpy
arrays (views of the solver's own memory), write dumps."""

from ._core import CaseError, set_threads, thread_count
from ._core import Case as _Case
from ._core import check as _check
from .project import Project, open_project

from collections.abc import Mapping as _Mapping

__all__ = ["Case", "CaseError", "Fields", "Project", "open_project", "set_threads", "thread_count"]


class Fields(_Mapping):
    """The case's arrays, shaped (ny, nx) and indexed [j, i] with j = 0 at the bottom.

    The stored ones (rho, rhou, rhov, p, T, scalar, rhox, omega and the cell codes bc_code,
    ic_code, obj_code) are views of the solver's memory: they follow the run, and writing
    into them changes the next step. The derived ones (u, v, speed, vorticity, and mach in
    the compressible mode) are computed when read, and are copies."""

    def __init__(self, case):
        self._case = case
        self._stored = case._arrays()
        self._names = list(self._stored) + ["u", "v", "speed", "vorticity"] + (
            ["mach"] if case.mode == 3 else [])

    def __getitem__(self, name):
        if name in self._stored:
            return self._stored[name]
        if name in self._names:
            return self._case._derived(name)
        raise KeyError(name)

    def __iter__(self):
        return iter(self._names)

    def __len__(self):
        return len(self._names)


class Case(_Case):
    """A case folder (grid.txt and its pictures), read and checked as the program does.

    Problems raise CaseError; its ``issues`` list holds (kind, lines) pairs."""

    def __init__(self, path, project=""):
        super().__init__(str(path), str(project))

    @property
    def fields(self):
        return Fields(self)

    def check(self):
        """The --check table as data: a list of dicts (name, line, read, used, meaning)."""
        return _check(self.folder)["values"]

    @staticmethod
    def check_folder(path):
        """The --check table and issues of a folder, without loading its pictures."""
        return _check(str(path))

    def __repr__(self):
        return (f"<kestrelbay.Case {self.folder!r} mode {self.mode} {self.nx}x{self.ny} "
                f"step {self.step}>")
