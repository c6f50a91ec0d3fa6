"""Where the build keeps things, and how its tools report a failure."""

import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
LIBRARY_DIR = ROOT / ".cache" / "libraries"
TARGET_BUILD = ROOT / "build" / "target"
BUILT_IN_KERNEL = TARGET_BUILD / "kernel" / "kernel.elf"


class Failure(Exception):
    """Something that the user can mend, said in one line."""


def warn(text):
    print(f"warning: {text}", file=sys.stderr)


def run_tool(main):
    try:
        main()
    except Failure as failure:
        sys.exit(f"error: {failure}")
