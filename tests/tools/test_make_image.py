"""`make image`, as a user runs it."""

import lzma
import os
import struct
import subprocess

import pytest

from fetch_libraries import LIBRARIES
from project import BUILT_IN_KERNEL, ROOT, TARGET_BUILD


def make_image(**variables):
    inherited = {name: value for name, value in os.environ.items()
                 if name not in ("MAKEFLAGS", "MAKELEVEL", "KERNEL", "KERNEL_BSS", "OUT", "TARBALLS")}
    return subprocess.run(["make", "image", *(f"{name}={value}" for name, value in variables.items())],
                          cwd=ROOT, env=inherited, text=True, capture_output=True)


def wrapped(out, **variables):
    """The kernel and the zero-fill size that the image holds, found as a boot loader would."""
    result = make_image(OUT=out, **variables)
    assert (result.returncode, result.stderr) == (0, "")
    binary = out.read_bytes()
    assert f"{len(binary):,} bytes" in result.stdout
    trailer, zero_fill = struct.unpack_from("<8xII", binary, struct.unpack_from("<I", binary, 0x38)[0])
    return lzma.decompress(binary[binary.index(b"\xfd7zXZ\0\0\x01"):trailer]), zero_fill


def test_each_image_holds_the_kernel_of_the_moment_and_nothing_is_recompiled(tmp_path):
    folder = tmp_path / "it's $(odd) `here`; \"very\" #1"
    folder.mkdir()
    kernel, out = folder / "kernel", folder / "new" / "image"
    kernel.write_bytes(b"first")
    assert wrapped(out, KERNEL=kernel, KERNEL_BSS="0x38d18") == (b"first", 0x38d18)
    first_image = out.read_bytes()
    compiled = {path: path.stat().st_mtime_ns for path in TARGET_BUILD.rglob("*.obj")}

    kernel.write_bytes(b"other")
    os.utime(kernel, (0, 0))
    assert wrapped(out, KERNEL=kernel) == (b"other", 0)

    kernel.write_bytes(b"first")
    wrapped(out, KERNEL=kernel, KERNEL_BSS=232728)
    assert out.read_bytes() == first_image
    assert compiled == {path: path.stat().st_mtime_ns for path in compiled}


def test_without_a_kernel_the_built_in_one_is_wrapped(tmp_path, kernel):
    assert wrapped(tmp_path / "image") == (kernel, 0x2000)


def test_an_elf_file_gives_its_bytes_and_its_zero_fill_size(tmp_path):
    (tmp_path / "kernel.s").write_text(".globl _start\n_start: b .\n.data\n.word 7\n.bss\n.space 0x1234\n")
    subprocess.run("arm-none-eabi-gcc -nostdlib -Wl,-Ttext=0xc0008000 kernel.s -o kernel.elf && "
                   "arm-none-eabi-objcopy -O binary kernel.elf kernel.bin", shell=True, cwd=tmp_path, check=True)
    assert wrapped(tmp_path / "image", KERNEL=tmp_path / "kernel.elf") == (
        (tmp_path / "kernel.bin").read_bytes(), 0x1234)


def test_a_kernel_too_large_for_uefi_is_wrapped_with_a_warning(tmp_path):
    (tmp_path / "kernel").write_bytes(bytes((32 << 20) - 0x5000 + 1))
    result = make_image(KERNEL=tmp_path / "kernel", OUT=tmp_path / "image")
    assert result.returncode == 0 and (tmp_path / "image").exists()
    assert result.stderr.startswith("warning: this image boots from a boot loader only")


@pytest.mark.parametrize("variables, message", [
    ({"KERNEL": "{}/missing"}, "No such file"),
    ({"KERNEL": "{}"}, "cannot read the kernel"),
    ({"KERNEL": "{}/empty"}, "is empty"),
    ({"KERNEL": ""}, "KERNEL is set, but empty"),
    ({"KERNEL": "{}/x86"}, "not for 32-bit little-endian ARM"),
    ({"KERNEL": "{}/cut"}, "cut short"),
    ({"KERNEL": "{}/image"}, "would overwrite the kernel"),
    ({"KERNEL_BSS": "12k"}, "must be a number"),
    ({"KERNEL_BSS": "0x100000000"}, "does not fit"),
    ({"OUT": "{}"}, "not a regular file"),
    ({"TARBALLS": "{}"}, "wrong SHA-256"),
])
def test_bad_input_gives_one_line_and_leaves_the_output_alone(tmp_path, variables, message):
    program = BUILT_IN_KERNEL.read_bytes()
    files = {"image": b"earlier", "empty": b"", "cut": program[:5000],
             "x86": program[:18] + b"\x03\0" + program[20:], LIBRARIES[0].tarball: b"something else"}
    for name, contents in files.items():
        (tmp_path / name).write_bytes(contents)

    result = make_image(**{"OUT": tmp_path / "image",
                           **{name: value.format(tmp_path) for name, value in variables.items()}})
    [line] = [line for line in result.stderr.splitlines() if not line.startswith("make: ***")]
    assert result.returncode != 0 and line.startswith("error: ") and message in line
    assert {path.name: path.read_bytes() for path in tmp_path.iterdir()} == files
