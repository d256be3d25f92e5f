"""Kestrelbay from Python: load a case folder, step it in-process, read its fields as numpy
arrays (views of the solver's own memory), write dumps."""

from ._core import CaseError, set_threads, thread_count
from ._core import Case as _Case
from ._core import check as _check
from .project import Project, open_project

__all__ = ["Case", "CaseError", "Project", "open_project", "set_threads", "thread_count"]


class Case(_Case):
    """A case folder (grid.txt and its pictures), read and checked as the program does.

    Problems raise CaseError; its ``issues`` list holds (kind, lines) pairs."""

    def __init__(self, path, project=""):
        super().__init__(str(path), str(project))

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
