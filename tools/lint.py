"""The format and lint checks: clang-format, clang-tidy and flake8."""

import concurrent.futures
import json
import os
import shlex
import subprocess
import sys

from project import LIBRARY_DIR, ROOT, TARGET_BUILD, Failure, run_tool


def own_files(*patterns):
    folders = [each for each in ROOT.iterdir() if each.name not in ("build", ".cache", ".git")]
    return sorted(path for folder in folders for each in patterns for path in folder.rglob(each))


def target_headers():
    """Clang does not know where the cross compiler keeps its C and C++ headers."""
    search = subprocess.run(["arm-none-eabi-g++", "-xc++", "-E", "-v", os.devnull], text=True,
                            capture_output=True).stderr
    folders = search.split("#include <...> search starts here:")[1].split("End of search list")[0]
    return [f"-idirafter{folder}" for folder in folders.split()]


def tidy_commands():
    """For all C++ that runs on the target, less the optimiser flags that only GCC knows."""
    common = ["--target=arm-none-eabi", "-ffreestanding", "-fno-exceptions", *target_headers()]
    for entry in json.loads((TARGET_BUILD / "compile_commands.json").read_text()):
        if entry["file"].endswith(".cpp"):
            flags = [flag for flag in shlex.split(entry["command"])
                     if flag.startswith(("-I", "-m", "-std"))]
            libraries = [f"-isystem{folder}" for folder in LIBRARY_DIR.iterdir()]
            yield ["clang-tidy", "--quiet", entry["file"], "--", *flags, *libraries, *common]


def complaints(command):
    result = subprocess.run(command, cwd=ROOT, text=True, capture_output=True)
    return result.stdout + result.stderr if result.returncode != 0 else None


def main():
    commands = [["clang-format", "--dry-run", "--Werror", *own_files("*.cpp", "*.h")],
                [sys.executable, "-m", "flake8"], *tidy_commands()]
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        failed = [output for output in pool.map(complaints, commands) if output is not None]
    print(*failed, sep="", end="")
    if failed:
        raise Failure(f"{len(failed)} of {len(commands)} format and lint checks failed")
    print(f"All {len(commands)} format and lint checks pass.")


if __name__ == "__main__":
    run_tool(main)
