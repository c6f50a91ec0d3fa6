"""The processor table and its seventeen routines."""

import pytest
import unicorn

from processor.cpu import ARMV4_CORE, ARMV7_CORE, ARMV7_MIDR, WORD, Cpu

DESTINATION = 0x80008000
MAP = 0x80004000
DEFERRED = DESTINATION | 1
CODE = 0xa0000000
V7_BARRIERS = ["drain", "drop I", "drain", "cp15 isb"]

V4 = ("mmu_v4_enable", "mmu_v4_disable")
NOTHING = (None, None, None)
ROWS = [
    (0x41000000, 0xff00f000, 0x41560610, NOTHING),
    (0x41007000, 0xfff8fe00, 0x41047100, NOTHING),
    (0x41807200, 0xffffff00, 0x41807204, (*V4, None)),
    (0x41007400, 0xff00ff00, 0x41807400, ("mpu_v3_enable", "mpu_v3_disable", "cache_v3_clean")),
    (0x41009400, 0xff00ff00, 0x41059461, ("mpu_v4_enable", "mpu_v4_disable", "mpu_v4_clean")),
    (0x41069260, 0xff0ffff0, 0x41069265, (*V4, "cache_v5tej_clean")),
    (0x00007000, 0x0000f000, 0x69027700, NOTHING),
    (0x4401a100, 0xffffffe0, 0x4401a118, (*V4, "cache_v4_clean_by_reading")),
    (0x6901b110, 0xfffffff0, 0x6901b119, (*V4, "cache_v4_clean_by_reading")),
    (0x56056900, 0xffffff00, 0x56056935, (*V4, "cache_v4_clean_by_reading")),
    (0x56158000, 0xfffff000, 0x56158400, (*V4, "cache_v5tej_clean")),
    (0x56050000, 0xff0f0000, 0x56251311, (*V4, "cache_v5tej_clean")),
    (0x66015261, 0xff01fff1, 0x66015261, ("mmu_fa526_enable", V4[1], "cache_fa526_clean")),
    (0x00020000, 0x000f0000, 0x41129200, (*V4, "cache_v4_clean_by_reading")),
    (0x00050000, 0x000f0000, 0x69054117, (*V4, "cache_v4_clean_by_reading")),
    (0x00060000, 0x000f0000, 0x4106a262, (*V4, "cache_v5tej_clean")),
    (0x0007b000, 0x000ff000, 0x4117b363, ("mmu_v6_enable", V4[1], "cache_v6_clean")),
    (0x000f0000, 0x000f0000, ARMV7_MIDR, ("mmu_v7_enable", "mmu_v7_disable", "cache_v7_clean_range")),
    (0x00000000, 0x00000000, 0x12345678, NOTHING),
]
ENTRY_POINTS = ("caches_enable", "caches_disable", "caches_clean_range")


def registers(names):
    return set(names.split())


def core_for(image, midr, base=CODE, **system):
    """All but the ARMv7 row must run on a core that lacks even bx."""
    return Cpu(image, base, ARMV7_CORE if midr == ARMV7_MIDR else ARMV4_CORE, MIDR=midr, **system)


def run_routine(image, name, may_change, r4=DESTINATION, start=0, end=0, **system):
    """As the dispatcher enters it."""
    midr = next(midr for _, _, midr, routines in ROWS if name in routines)
    cpu = core_for(image, midr, **system)
    assert cpu.run(name, r4=r4, r9=midr, r0=start, r11=end) <= registers(may_change)
    return cpu


@pytest.mark.parametrize("row", range(len(ROWS)))
def test_each_processor_reaches_the_routines_of_its_row(image, row):
    cpu_id, mask, midr, routines = ROWS[row]
    contracts = ("r0 r1 r2 r3 r6 r9 r10 r11 r12 lr", "r0 r1 r2 r3 r9 r12",
                 "r0 r1 r2 r3 r9 r10 r11 r12")
    for entry_point, routine, may_change in zip(ENTRY_POINTS, routines, contracts):
        cpu = core_for(image, midr, **{"test and clean": 1 << 30})
        row_address = cpu.address("cpu_cache_op_table") + 20 * row
        assert cpu.words(row_address, 2) == [cpu_id, mask]
        assert cpu.run(entry_point, r4=DESTINATION, r0=0x100, r1=0x140) <= registers(may_change)
        assert bool(cpu.log) == bool(routine)

        cpu = core_for(image, midr)
        cpu.run(entry_point, **({"until": cpu.address(routine)} if routine else {}))
        assert (cpu["r12"], cpu["r9"]) == (row_address, midr)


def v4_enable(sctlr):
    return ["drain", "drop TLB", ("TTBR0", MAP), ("DACR", WORD), ("SCTLR", sctlr), "drop TLB"]


OLD = 0x10000082
MMU_REGISTERS = "r0 r1 r2 r3 r6 r9 r10 r12 lr"
SEQUENCES = [
    # On a protection unit, the numbers of TTBR0 and DACR are its cacheable and bufferable bits.
    ("mpu_v4_enable", "r0", {"SCTLR": OLD},
     [("0,6,7,0", 0x3f), ("0,6,7,1", 0x3f), ("TTBR0", 0x80), ("0,2,0,1", 0x80), ("DACR", 0x80),
      ("0,5,0,1", 0xc000), ("0,5,0,0", 0xc000), "drain", "drop I", "drop D",
      ("SCTLR", OLD | 0x102d), "drop I", "drop D"]),
    ("mpu_v3_enable", "r0", {"SCTLR": OLD},
     [("0,6,7,0", 0x3f), ("TTBR0", 0x80), ("DACR", 0x80), ("0,5,0,0", 0xc000), "flush",
      ("SCTLR", OLD | 0x0d), "flush"]),
    ("mmu_v4_enable", MMU_REGISTERS, {"SCTLR": OLD}, v4_enable(OLD | 0x503d)),
    ("mmu_v6_enable", MMU_REGISTERS, {"SCTLR": OLD}, [("SCTLR", 0x10400080), *v4_enable(0x104050bd)]),
    ("mmu_fa526_enable", MMU_REGISTERS, {"SCTLR": OLD}, ["drop I and D", *v4_enable(OLD | 0x100d)]),
    ("mmu_v7_enable", MMU_REGISTERS + " r11", {"SCTLR": OLD, "TTBCR": WORD},
     [("SCTLR", OLD | 0x20), "isb", "drain", "drop TLB", ("TTBR0", MAP), ("DACR", 0xfffffffd),
      ("TTBCR", 0x7fffffe8), "cp15 isb", ("SCTLR", 0x004050bd), "cp15 isb"]),
    ("mmu_v7_enable", "r0 r2 r11 r12", {"SCTLR": 0x20, "ID_MMFR0": 0x30},
     ["drain", "cp15 isb", ("SCTLR", 0x0040503c), "cp15 isb"]),

    ("mpu_v4_disable", "r0", {"SCTLR": WORD}, [("SCTLR", WORD - 0x0d), "drain", "drop D", "drop I"]),
    ("mpu_v3_disable", "r0", {"SCTLR": WORD}, [("SCTLR", WORD - 0x0d), "flush"]),
    ("mmu_v4_disable", "r0", {"SCTLR": WORD}, [("SCTLR", WORD - 0x0d), "drop I and D", "drop TLB"]),
    ("mmu_v7_disable", "r0", {"SCTLR": WORD},
     [("SCTLR", WORD - 0x05), "drop TLB", "drop branches", "drain", "cp15 isb"]),

    ("cache_v3_clean", "r1", {}, ["flush"]),
    ("mpu_v4_clean", "r1 r2 r3", {},
     [*(("clean entry", index << 26 | segment << 5) for segment in reversed(range(8))
        for index in reversed(range(64))), "drop I", "drain"]),
    ("cache_fa526_clean", "r1", {}, ["clean D", "drop I", "drain"]),
    ("cache_v5tej_clean", "", {"test and clean": [0, 0, 1 << 30]},
     ["test and clean"] * 3 + ["drop I", "drain"]),
    ("cache_v4_clean_by_reading", "r1 r2 r3 r11", {}, ["drop I", "drop D", "drain"]),
    ("cache_v6_clean", "r1", {}, ["clean D", "drop I", "clean unified", "drain"]),
    ("cache_v7_clean_range", "r0 r1 r2 r10 r11", {"SCTLR": 1, "ID_MMFR1": 0x10000},
     [("SCTLR", 0x21), "isb", "clean D", *V7_BARRIERS]),
]


@pytest.mark.parametrize("name, may_change, system, expected", SEQUENCES,
                         ids=[sequence[0] for sequence in SEQUENCES])
def test_each_routine_issues_its_sequence(image, name, may_change, system, expected):
    assert run_routine(image, name, may_change, **system).log == expected


def test_no_clean_touches_the_data_cache_while_the_caches_are_deferred(image):
    still_done = {"cache_v6_clean": ["drop I", "drain"], "cache_v7_clean_range": V7_BARRIERS}
    for name in {routines[2] for *_, routines in ROWS} - {None}:
        cpu = run_routine(image, name, "r1 r10", r4=DEFERRED, start=0, end=0x1000)
        assert cpu.log == still_done.get(name, []), name


@pytest.mark.parametrize("line_field, start, end, lines", [
    (4, 0x80000010, 0x80000050, [0x80000000, 0x80000040]),
    (4, 0x80000000, 0x80000000, []),
    (4, 0x80000010, 0x80000010, [0x80000000]),
    (4, 0x7fffffc0, 0x80000040, [0x7fffffc0, 0x80000000]),
    (3, 0xffffffc0, 0x00000000, [0xffffffc0, 0xffffffe0]),
])
def test_armv7_cleans_the_lines_of_the_range(image, line_field, start, end, lines):
    cpu = Cpu(image, CTR=0x8440c003 | line_field << 16, ID_MMFR1=0xfff0ffff)
    cpu.run("caches_clean_range", r4=DESTINATION, r0=start, r1=end)
    assert cpu.log == [("clean line", line) for line in lines] + V7_BARRIERS


@pytest.mark.parametrize("ctr, size, step", [
    (0x41129200, 64 << 10, 32),  # No such register: it reads as MIDR.
    (5 << 18 | 1 << 14 | 2 << 12, 48 << 10, 32),
    (0xffe3bfff, 1 << 10, 64),
])
def test_cleaning_by_reading_covers_what_the_cache_type_says(image, ctr, size, step):
    cpu = core_for(image, 0x41129200, CTR=ctr)
    reads = cpu.watch_memory(unicorn.UC_HOOK_MEM_READ)
    cpu.run("cache_v4_clean_by_reading", r4=DESTINATION, r9=0x41129200)
    first = reads[0][0]
    assert first % 64 == 0 and abs(first - cpu.address("cache_v4_clean_by_reading")) < 0x80
    assert reads == [(address, 4) for address in range(first, first + size, step)]


@pytest.mark.parametrize("midr, inside, destination, code, cacheable", [
    (ARMV7_MIDR, 0xc0e, 0x80008000, 0x80400000, {*range(0x800, 0x900)}),
    (0x41069265, 0xc1e, 0x80048000, 0xa0000000, {*range(0x801, 0x901), 0xa00, 0xa01}),
    (0x66015261, 0xc1e, 0xf0008000, 0x10000000, {0x100, 0x101}),
    (ARMV7_MIDR, 0xc0e, 0x00008000, 0xfff00000, {*range(0x100), 0xfff}),
])
def test_section_map_is_flat_and_caches_the_window_and_the_code(image, midr, inside, destination,
                                                                code, cacheable):
    cpu = core_for(image, midr, base=code)
    writes = cpu.watch_memory(unicorn.UC_HOOK_MEM_WRITE)
    cpu.run("caches_enable", r4=destination)
    assert cpu.words(destination - 0x4000, 4096) == [
        section << 20 | (inside if section in cacheable else 0xc12) for section in range(4096)]
    assert all(destination - 0x4000 <= address < destination for address, _ in writes)


def test_the_mmu_goes_on_within_one_32_byte_block(image):
    cpu = Cpu(image)
    write_sctlr, read_sctlr, return_by_the_value = 0xee010f10, 0xee110f10, 0xe04ef020
    block = cpu.address("mmu_enable_switch")
    assert block % 32 == 0
    assert cpu.words(block, 3) == [write_sctlr, read_sctlr, return_by_the_value]
