"""A stand-in for a large kernel, made of real ARM-state code."""

import itertools
import random
import struct

from elf import Elf
from emulator import U_BOOT

SHF_EXECINSTR = 4
RENAMED_REGISTERS = range(13)  # All but sp, lr and pc.

# Where an instruction names registers, by its bits 27:25.
REGISTER_FIELDS = {0: (16, 12, 0), 1: (16, 12), 2: (16, 12), 3: (16, 12, 0)}
LOAD_OR_STORE_AT_OFFSET = 2


def vary(instruction, names, offset_change):
    """Data-processing instructions, loads and stores get other operands; the rest stay."""
    kind = instruction >> 25 & 7
    for shift in REGISTER_FIELDS.get(kind, ()):
        register = instruction >> shift & 15
        instruction ^= (register ^ names.get(register, register)) << shift
    return instruction ^ offset_change if kind == LOAD_OR_STORE_AT_OFFSET else instruction


def variants(program):
    """The program over and over, as if compiled with other registers and record layouts each
    time: plain copies would compress to nothing, and cost next to nothing to inflate."""
    binary = program.flat_binary()
    code = max((section for section in program.sections if section.flags & SHF_EXECINSTR),
               key=lambda section: section.size)
    layout = f"<{code.size // 4}I"
    instructions = struct.unpack_from(layout, binary, code.addr)

    for seed in itertools.count():
        chosen = random.Random(seed).sample(RENAMED_REGISTERS, len(RENAMED_REGISTERS))
        names = dict(zip(RENAMED_REGISTERS, chosen))
        renamed = {each: vary(each, names, 4 * (seed % 64)) for each in set(instructions)}
        yield struct.pack(layout, *map(renamed.get, instructions))


def sample_code(size):
    code = bytearray()
    for variant in variants(Elf.read(U_BOOT.with_name("uboot.elf"))):
        code += variant
        if len(code) >= size:
            return bytes(code[:size])
