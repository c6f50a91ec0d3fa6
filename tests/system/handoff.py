"""Ways into the image, and what the built-in kernel then finds."""

import collections
import re
import struct
import zlib

from elf import Elf
from emulator import KERNEL_DONE, U_BOOT_LOAD_ADDRESS
from project import TARGET_BUILD
from samples import padded

MODES = {"user": 0x10, "FIQ": 0x11, "SVC": 0x13, "HYP": 0x1a, "system": 0x1f}
NO_MACHINE = 0xffffffff
BOOTEFI = f"bootefi {U_BOOT_LOAD_ADDRESS:#x} ${{fdtcontroladdr}}"

CPU_STATE = "ef79e4aa-3c3d-4989-b902-07a943e550d2"
RESERVATION_LIST = "888eb0c6-8ede-4ff5-a8f0-9aee5cb977c2"
FRAMEBUFFER = "e03fc20a-85dc-406e-b90e-4ab502371d95"
SEED = "1ce1e5bc-7ceb-42f2-81e5-8aadf180f57b"
TPM_LOG = "b7799cb0-eca2-4943-9667-1fae07b747fa"

Region = collections.namedtuple("Region", "type start virtual pages attribute")


def start_directly(board, blocks, entry, mode="SVC", r0=0xdead, r1=0, r2=0):
    """Copies {address: bytes} into RAM and jumps, with the MMU and the caches off."""
    flash = Elf.read(TARGET_BUILD / "tests" / "target" / "direct_loader.elf").flat_binary()
    for address, contents in blocks.items():
        flash += struct.pack("<II", address, len(padded(contents))) + padded(contents)
    flash += struct.pack("<6I", MODES[mode], 0, r0, r1, r2, entry)
    board.start("-bios", board.file("flash", flash))


def start_uefi(board, firmware, image, options):
    if firmware == "EDK2":
        board.start_edk2(image, options)
    else:
        board.start_u_boot(image, f"setenv bootargs {options}", BOOTEFI)


class Handoff:
    """Waits for the kernel's report, and checks what must hold after every boot."""

    def __init__(self, board, kernel, mode="SVC"):
        board.expect(KERNEL_DONE)
        self.board = board
        self.entered = self.line("entered")
        self.processor = self.line("processor")
        self.chosen = {name: value[1:-1] if value[0] == '"' else int(value, 0) for name, value
                       in re.findall(r"kernel: /chosen (\S+) = (.*)", board.console)}
        self.tables = {line["guid"]: line["address"] for line in self.lines("table")}
        self.messages = re.findall(r"EFI stub: (.*)", board.console)

        assert self.entered["r0"] == 0
        assert [self.processor[key] for key in ("mode", "mmu", "dcache")] == [mode, "off", "off"]
        assert self.line("self") == {"bytes": len(kernel), "adler32": zlib.adler32(kernel)}

    def lines(self, topic):
        def value_of(text):
            return int(text, 0) if re.fullmatch(r"0x\w+|\d+", text) else text

        return [{key: value_of(text) for key, text in re.findall(r"(\w+)=(\S+)", line)}
                for line in re.findall(rf"kernel: +{topic} (.*)", self.board.console)]

    def line(self, topic):
        [line] = self.lines(topic)
        return line

    def read(self, address, size):
        return self.board.debugger.read(address, size)

    def unpack(self, layout, address):
        return struct.unpack(layout, self.read(address, struct.calcsize(layout)))

    def memory_map(self):
        start, size, step = (self.chosen[f"tevra,uefi-mmap-{name}"] for name in ("start", "size", "desc-size"))
        stored = self.read(start, size)
        return [Region(*struct.unpack_from("<I4x4Q", stored, at)) for at in range(0, size, step)]

    def memory_types(self, start, size):
        return {region.type for region in self.memory_map()
                if region.start < start + size and start < region.start + region.pages * 4096}
