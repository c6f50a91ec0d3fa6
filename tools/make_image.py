"""Wraps a kernel: compresses it and links it with the boot code that is already compiled."""

import argparse
import dataclasses
import lzma
import os
import pathlib
import re
import subprocess
import tempfile

import elf
from project import BUILT_IN_KERNEL, ROOT, TARGET_BUILD, Failure, run_tool, warn

LINK_COMMAND = TARGET_BUILD / "image" / "link_command.txt"
LINKER_SCRIPT = TARGET_BUILD / "image" / "image.ld"
ADDRESS_SPACE = 1 << 32

# lp=2 lets the literal coder tell the four bytes of an ARM instruction apart.
XZ_FILTERS = [
    {"id": lzma.FILTER_ARM},
    {"id": lzma.FILTER_LZMA2, "preset": 6, "dict_size": 32 << 20, "lc": 2, "lp": 2, "pb": 2},
]

# Relocations whose result is the same wherever the image runs.
POSITION_INDEPENDENT = {
    0: "R_ARM_NONE", 3: "R_ARM_REL32", 10: "R_ARM_THM_CALL", 28: "R_ARM_CALL", 29: "R_ARM_JUMP24",
    30: "R_ARM_THM_JUMP24", 40: "R_ARM_V4BX", 51: "R_ARM_THM_JUMP19", 102: "R_ARM_THM_JUMP11",
}
# With the headers, the only places whose readers know that they hold link-time addresses.
LINK_TIME_TABLES = ("pointer_table", "fixup_bounds_table", "size_table")


@dataclasses.dataclass
class Kernel:
    binary: bytes
    zero_fill_size: int = 0


def parse_size(text):
    if not re.fullmatch(r"0[xX][0-9a-fA-F]+|[0-9]+", text):
        raise Failure(f"KERNEL_BSS must be a number of bytes, not {text!r}")
    size = int(text, 16 if text[:2].lower() == "0x" else 10)
    if size >= ADDRESS_SPACE:
        raise Failure(f"KERNEL_BSS does not fit 32 bits: {text}")
    return size


def kernel_from_elf(program):
    if not program.pieces:
        raise Failure(f"the kernel {program.name} has nothing to load")
    if program.header.entry not in (program.pieces[0].run_address, program.pieces[0].load_address):
        warn(f"{program.name} will be entered at its first byte, which is not its entry point")
    binary = program.flat_binary()
    return Kernel(binary, program.memory_size() - len(binary))


def read_kernel(path, zero_fill_size=None):
    try:
        data = path.read_bytes()
    except OSError as error:
        raise Failure(f"cannot read the kernel {path}: {error.strerror}") from None
    if not data:
        raise Failure(f"the kernel {path} is empty")
    if len(data) >= ADDRESS_SPACE:
        raise Failure(f"the kernel {path} does not fit a 32-bit address space")

    if not data.startswith(elf.MAGIC):
        return Kernel(data, zero_fill_size or 0)
    kernel = kernel_from_elf(elf.Elf(data, path))
    if zero_fill_size is not None:
        warn(f"KERNEL_BSS is ignored: {path} is an ELF file and gives its own")
    return kernel


def compress(binary):
    return lzma.compress(binary, check=lzma.CHECK_CRC32, filters=XZ_FILTERS)


def check_position_independence(image):
    allowed = [range(image["text_start"])]
    allowed += [range(image[name], image[name] + image.symbols[name].size)
                for name in LINK_TIME_TABLES]
    for address, kind, symbol in image.relocations():
        if kind not in POSITION_INDEPENDENT and not any(address in span for span in allowed):
            holder = next((each.name for each in image.symbol_table
                           if each.value <= address < each.value + each.size), "the image")
            raise Failure(f"absolute address of {symbol.name or 'a local object'} in {holder}, "
                          f"at offset {address:#x}: nothing would relocate it")


def link(kernel, stream, script=LINKER_SCRIPT, extra_arguments=()):
    """The image as an ELF file, once every rule of the layout has been checked."""
    compiler, *code = LINK_COMMAND.read_text().splitlines()
    with tempfile.TemporaryDirectory() as name:
        folder = pathlib.Path(name)
        (folder / "payload.xz").write_bytes(stream)
        result = subprocess.run(
            [compiler, f"-DINFLATED_SIZE={len(kernel.binary)}",
             f"-DKERNEL_ZERO_FILL_SIZE={kernel.zero_fill_size}", ROOT / "image" / "payload.S",
             *extra_arguments, *code, "-T", script, "-Wl,--emit-relocs", "-o", "image.elf"],
            cwd=folder, text=True, capture_output=True)
        if result.returncode != 0:
            raise Failure(f"the image does not link:\n{result.stderr.strip()}")
        image = elf.Elf.read(folder / "image.elf")
    check_position_independence(image)
    return image


def wrap(kernel):
    return link(kernel, compress(kernel.binary))


def write_whole(path, data):
    """Afterwards the file is either the new one, complete, or as it was."""
    target = path.resolve()
    if target.exists() and not target.is_file():
        raise Failure(f"cannot write {path}: it is not a regular file")
    try:
        target.parent.mkdir(parents=True, exist_ok=True)
        with tempfile.TemporaryDirectory(dir=target.parent) as folder:
            draft = pathlib.Path(folder) / target.name
            draft.write_bytes(data)
            os.replace(draft, target)
    except OSError as error:
        raise Failure(f"cannot write {path}: {error.strerror}") from None


def print_sizes(path, kernel, image):
    stream = image["inflated_size_trailer"] - image["payload_start"]
    print(f"{path}: {image['image_end']:,} bytes\n"
          f"  boot code  {image['payload_start']:>11,}\n"
          f"  payload    {stream:>11,}  ({stream / len(kernel.binary):.1%} of the kernel)\n"
          f"  kernel     {len(kernel.binary):>11,}  and {kernel.zero_fill_size:,} zero-initialised")


def named_path(text, variable):
    # An unset shell variable must not turn into a default.
    if not text:
        raise Failure(f"{variable} is set, but empty")
    return pathlib.Path(os.path.expanduser(text))


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kernel", default=str(BUILT_IN_KERNEL), help="a raw binary or ELF file")
    parser.add_argument("--kernel-bss", help="the zero-initialised bytes behind a raw binary")
    parser.add_argument("--out", required=True)
    parser.add_argument("--symbols", type=pathlib.Path, help="where to keep the image's ELF file")
    arguments = parser.parse_args()

    source, out = named_path(arguments.kernel, "KERNEL"), named_path(arguments.out, "OUT")
    zero_fill_size = None if arguments.kernel_bss is None else parse_size(arguments.kernel_bss)
    kernel = read_kernel(source, zero_fill_size)
    if out.resolve() == source.resolve():
        raise Failure(f"OUT would overwrite the kernel {source}")

    image = wrap(kernel)
    write_whole(out, image.flat_binary())
    if arguments.symbols:
        write_whole(arguments.symbols, image.data)
    print_sizes(out, kernel, image)
    if len(kernel.binary) > image["kernel_room_under_uefi"]:
        warn(f"this image boots from a boot loader only: under UEFI a kernel may have "
             f"{image['kernel_room_under_uefi']:,} bytes at most")


if __name__ == "__main__":
    run_tool(main)
