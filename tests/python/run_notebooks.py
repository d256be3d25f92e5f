"""Executes the notebooks of examples/notebooks (Debian python3-nbclient); each asserts its
own numbers, so a failed cell fails the test. Usage: run_notebooks.py [NAME.ipynb ...]"""
import os
import sys
from pathlib import Path

os.environ.setdefault("PYDEVD_DISABLE_FILE_VALIDATION", "1")  # the kernel's debugger notice

try:
    import nbformat
    from nbclient import NotebookClient
except ImportError:
    print("python3-nbclient missing: skipped")
    sys.exit(77)

folder = Path(os.environ.get("KB_SOURCE_DIR", Path(__file__).resolve().parents[2])) / "examples" / "notebooks"
names = sys.argv[1:] or sorted(p.name for p in folder.glob("*.ipynb"))
failed = 0
for name in names:
    nb = nbformat.read(folder / name, as_version=4)
    try:
        NotebookClient(nb, timeout=1200, kernel_name="python3",
                       resources={"metadata": {"path": str(folder)}}).execute()
        said = [o.get("text", "") for c in nb.cells if c.cell_type == "code"
                for o in c.get("outputs", []) if o.get("name") == "stdout"]
        print(f"{name}: ok\n  " + "".join(said).strip().replace("\n", "\n  "))
    except Exception as err:  # a cell's error, with its traceback text
        failed += 1
        print(f"{name}: FAILED\n{err}")
print(f"{len(names) - failed} passed, {failed} failed")
sys.exit(1 if failed else 0)
