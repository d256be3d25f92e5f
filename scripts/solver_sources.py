#!/usr/bin/env python3
"""Prints the solver library's sources, one a line, relative to the top of the tree, for the
Python package's build. The set is the one CMakeLists.txt gives kb_solver."""
from pathlib import Path

top = Path(__file__).resolve().parents[1]
folders = ["core", "casefiles", "solver", "solver/mg", "compressible", "resources"]
kit = ["platform/files.cpp", "platform/images.cpp", "platform/png.cpp"]
names = [str(p.relative_to(top)) for d in folders for p in sorted((top / d).glob("*.cpp"))]
print("\n".join(names + kit))
