"""Counts the instructions of a boot, against XZ Embedded alone on the same stream."""

import argparse
import concurrent.futures
import struct
import subprocess

from elf import Elf
from emulator import BOOTZ, KERNEL_DESTINATION, U_BOOT_LOAD_ADDRESS, Board
from make_image import Kernel, compress, link, named_path, read_kernel
from project import TARGET_BUILD, Failure, run_tool
from sample_kernel import sample_code

SAMPLE_SIZE = 21_600_000
REFERENCE = TARGET_BUILD / "bench" / "reference.elf"
REFERENCE_STREAM_ADDRESS = 0x40400000
PLAIN_XZ = ["xz", "--check=crc32", "--arm", "--lzma2=preset=6,dict=32MiB"]
TIME_LIMIT = 900


class CountingBoard(Board):
    def __init__(self):
        super().__init__(time_limit=TIME_LIMIT)
        self.add("-icount", "shift=0")

    def instructions(self):
        return self.control("query-replay")["icount"]


def count_boot(kernel, image):
    """From the image's first instruction to the kernel's first, as U-Boot starts it."""
    with CountingBoard() as board:
        board.start_u_boot(image.flat_binary())
        board.expect("=> ")
        debugger = board.debugger
        board.type(f"{BOOTZ}\n")
        debugger.run_to(U_BOOT_LOAD_ADDRESS)
        at_entry = board.instructions()
        debugger.run_to(KERNEL_DESTINATION)
        if debugger.read(KERNEL_DESTINATION, len(kernel.binary)) != kernel.binary:
            raise Failure("the kernel was not inflated intact")
        return board.instructions() - at_entry


def count_reference(stream):
    with CountingBoard() as board:
        path = board.file("stream", struct.pack("<I", len(stream)) + stream)
        board.start("-S", "-device", f"loader,file={REFERENCE},cpu-num=0",
                    "-device", f"loader,file={path},addr={REFERENCE_STREAM_ADDRESS},force-raw=on")
        board.debugger.run_to(Elf.read(REFERENCE)["reference_succeeded"])
        return board.instructions()


def measure(kernel):
    size = len(kernel.binary)
    with concurrent.futures.ThreadPoolExecutor() as pool:
        plain = pool.submit(subprocess.check_output, PLAIN_XZ, input=kernel.binary)
        stream = compress(kernel.binary)
        image = link(kernel, stream)
        reference = pool.submit(count_reference, stream)
        boot = count_boot(kernel, image)
    return {
        "kernel, bytes": f"{size:,}",
        "stream, bytes": f"{len(stream):,}",
        "  against the kernel": f"{len(stream) / size:.3f}",
        "  against plain xz": f"{len(stream) / len(plain.result()):.4f}",
        "bytes before the payload": f"{image['payload_start']:,}",
        "boot, instructions": f"{boot:,}",
        "boot, for each byte": f"{boot / size:.1f}",
        "reference, instructions": f"{reference.result():,}",
        "reference, for each byte": f"{reference.result() / size:.1f}",
        "boot against reference": f"{boot / reference.result():.3f}",
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--kernel", help="a raw binary or ELF file")
    path = parser.parse_args().kernel
    whole = (sample_code(SAMPLE_SIZE) if path is None
             else read_kernel(named_path(path, "KERNEL")).binary)

    sizes = {"first quarter": whole[:(len(whole) + 3) // 4], "whole kernel": whole}
    with concurrent.futures.ThreadPoolExecutor() as pool:
        columns = list(pool.map(measure, map(Kernel, sizes.values())))
    print(" " * 26 + "".join(f"{title:>16}" for title in sizes))
    for figure in columns[0]:
        print(f"{figure:26}" + "".join(f"{column[figure]:>16}" for column in columns))


if __name__ == "__main__":
    run_tool(main)
