"""What the host cannot show of the compiled code: its ARM object code, stack and alignment."""

import re
import struct
import subprocess

import pytest

from processor.cpu import STACK_TOP, Cpu
from project import TARGET_BUILD
from samples import tree_with_memory

DESTINATION = 0x80008000
SCRATCH = 0x10000000


@pytest.fixture
def cpu(image):
    """At the link address, where pointer_table needs no fix-up."""
    return Cpu(image, base=0)


def collect_output(cpu):
    output = bytearray()
    cpu.stand_in(cpu.address("emit_character"), lambda character, *_: output.append(character))
    return output


def decompress(cpu, **options):
    arena = cpu.address("arena")
    cpu.run("run_decompression", r0=DESTINATION, r1=arena, r2=arena + 0x10000, **options)


def test_both_compiled_routines_fit_the_stack_and_the_arena(cpu, kernel):
    accesses = cpu.watch_memory()

    def stack_used():
        return STACK_TOP - min(address for address, _ in accesses if address >> 20 == STACK_TOP - 1 >> 20)

    cpu.run("resolve_ram_base", r0=0, r1=cpu.write(SCRATCH, tree_with_memory(0x40100000, 0x1000)))
    assert cpu["r0"] == 0x40200000
    print("resolve_ram_base: stack", stack_used())
    assert stack_used() <= 0x1000 - 8  # Zeroing image_bss may reach the lowest 8 bytes.

    accesses.clear()
    decompress(cpu)
    assert cpu.read(DESTINATION, len(kernel)) == kernel
    arena_used = max(address + size for address, size in accesses if address < SCRATCH) - cpu.address("arena")
    print("run_decompression: stack", stack_used(), "arena", arena_used)
    assert stack_used() <= 0x1000 - 8 and arena_used < 0x10000
    assert all(address % size == 0 for address, size in accesses)


def test_a_damaged_payload_halts_with_its_message(cpu):
    output = collect_output(cpu)
    cpu.write(cpu.address("payload_start") + 100, b"damage")
    decompress(cpu, until=cpu.address("spin_for_ever"))
    assert output == b"Uncompressing Tevra...\n\nXZ-compressed data is corrupt\n\n -- System halted"
    assert cpu.words(cpu["pc"], 1) == [0xeafffffe]


def test_a_division_by_zero_halts_with_its_message(cpu):
    output = collect_output(cpu)
    cpu.run("__aeabi_uidiv", r0=1, r1=0, until=cpu.address("spin_for_ever"))
    assert output == b"\n\nAttempting division by 0!\n\n -- System halted"


def test_a_64_bit_argument_takes_the_next_aligned_slots(cpu):
    text = cpu.write(SCRATCH, b"%d %d %lld %d\0")
    cpu.write(STACK_TOP, struct.pack("<i4xqi", 2, -(1 << 63), 3))
    cpu.run("bounded_format", r0=SCRATCH + 0x100, r1=64, r2=text, r3=1)
    assert cpu.read(SCRATCH + 0x100, cpu["r0"]) == b"1 2 -9223372036854775808 3"


def test_the_print_engine_does_not_divide():
    engine = next((TARGET_BUILD / "stub" / "runtime").rglob("format.cpp.obj"))
    listing = subprocess.check_output(["arm-none-eabi-objdump", "-dr", engine], text=True)
    assert "umull" in listing
    assert not re.search(r"\t[su]div|R_ARM_\w+\s+__\w*(div|mod)", listing)


class Firmware:
    """Just enough boot services, and one protocol whose second member is `service`."""
    POOL = SCRATCH + 0x8000

    def __init__(self, cpu, service=None):
        self.cpu, self.freed, self.install_status = cpu, None, 0
        system, boot, protocol, code = (SCRATCH + 0x1000 * page for page in range(1, 5))
        members = {
            boot + 0x2c: lambda _type, _size, out, _: self.answer(out, self.POOL),
            boot + 0x30: self._free,
            boot + 0x6c: lambda *_: self.install_status,
            boot + 0xac: lambda _guid, _key, out, _: self.answer(out, protocol),
            protocol + 4: service,
        }
        for number, (member, function) in enumerate(members.items()):
            cpu.write_words(member, cpu.stand_in(code + 4 * number, function))
        cpu.write_words(system + 0x3c, boot)
        cpu.write_words(cpu.address("firmware_system_table"), system)
        cpu.stand_in(cpu.address("stub_log"), lambda *_: 0)

    def answer(self, address, *words):
        self.cpu.write_words(address, *words)

    def _free(self, buffer, *_):
        self.freed = self.cpu.read(buffer, 36)


def test_the_optimiser_keeps_the_wiping_of_a_seed(cpu):
    firmware = Firmware(cpu, lambda _this, _algorithm, _size, out: firmware.answer(out, *[0x5eed] * 8))
    firmware.install_status = 0x80000009
    cpu.run("publish_boot_seed")
    assert firmware.freed == bytes(36)


def test_records_at_odd_addresses_are_read_in_aligned_pieces(cpu):
    first = struct.pack("<II20xI16s8xIHHx", 0, 3, 33, b"Spec ID Event03", 1, 4, 20)
    log = first + struct.pack("<IIIH20xI3s", 0, 5, 1, 4, 3, b"end")
    location = cpu.write(SCRATCH + 2, log)

    def get_event_log(_this, _format, location_out, last_entry_out):
        firmware.answer(location_out, location, 0)
        firmware.answer(last_entry_out, location + len(first), 0)

    firmware = Firmware(cpu, get_event_log)
    accesses = cpu.watch_memory()
    cpu.run("copy_tpm_event_log")
    assert cpu.read(firmware.POOL, 9 + len(log)) == struct.pack("<IIB", len(log), 0, 2) + log

    options = cpu.write(SCRATCH + 0x101, "a\u20ac".encode("utf-16-le"))
    loaded_image = cpu.write_words(SCRATCH + 0x200, *[0] * 6, 4, options)
    cpu.run("load_options_to_utf8", r0=loaded_image, r1=SCRATCH + 0x300)
    assert cpu.read(firmware.POOL, 5) == "a\u20ac\0".encode()
    assert all(address % min(size, 4) == 0 for address, size in accesses)
