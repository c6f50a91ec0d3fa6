"""Both roads through the start-up code, with stand-ins for the two compiled routines."""

import pytest

from make_image import Kernel, wrap
from processor.cpu import ARMV4_CORE, HYP, SVC, USER, Cpu

RAM_BASE = 0x80000000
DESTINATION = RAM_BASE + 0x8000
FAR_ABOVE = 0x87000000
MACHINE, PARAMETERS = 0x8e0, 0x80000100
MASKED = 0xc0
SMALL_KERNEL_SIZE = 0x3041


@pytest.fixture(scope="module")
def kernel():
    """Never inflated here. Each byte of its size differs."""
    return bytes(0x01020304)


@pytest.fixture(scope="module")
def small_image():
    """For the tests that follow a clean line by line."""
    return wrap(Kernel(bytes(SMALL_KERNEL_SIZE)))


class Boot(Cpu):
    def __init__(self, image, base, ram_base=RAM_BASE, **options):
        super().__init__(image, base, **{"ID_MMFR1": 0x10000, **options})
        self.destination = ram_base + 0x8000
        self.write(self.address("image_bss"), b"\xff" * 0x500)
        self.stand_in(self.address("resolve_ram_base"), lambda *arguments: self._resolve(ram_base, *arguments))
        self.stand_in(self.address("run_decompression"), self._unpack)
        self.loaded = self.read(base, image["image_end"])

    def _resolve(self, ram_base, candidate, parameters, *_):
        assert (candidate, parameters) == (self.base & 0xf8000000, PARAMETERS)
        assert self["sp"] == self.address("startup_stack_top")
        return ram_base

    def _unpack(self, destination, arena_start, arena_end, machine):
        self.log.append("unpack")
        self.final_base = self["pc"] - self.image["run_decompression"]
        self.control_while_unpacking, self.machine = self.control, machine
        stack_top = self.final_base + self.image["startup_stack_top"]
        assert (destination, self["sp"]) == (self.destination, stack_top)
        assert (arena_start, arena_end) == (stack_top, stack_top + 0x10000)

        table = self.image["pointer_table"]
        stored = [int.from_bytes(self.loaded[at:at + 4], "little") for at in range(table, table + 44, 4)]
        assert self.words(self.final_base + table, 11) == [
            *(word + self.final_base for word in stored[:10]), stored[10]]
        assert self.read(self.final_base + self.image["image_bss"], 1048) == bytes(1048)

    def from_boot_loader(self):
        self.run(self.base, until=self.destination, r1=MACHINE, r2=PARAMETERS)
        assert (self["r0"], self["r1"], self["r2"], self.machine) == (0, MACHINE, PARAMETERS, MACHINE)
        return self

    def turns_caches_on_early(self):
        self.run(self.base, until=self.address("start_recheck_placement"), r2=PARAMETERS)
        assert (self.steps(), self["r4"]) in [("on", self.destination), ("", self.destination | 1)]
        return self.steps() == "on"

    def steps(self):
        """The log, reduced to its turning points."""
        names = {"clean D": "clean", "unpack": "unpack", "drop branches": "off", "TTBR0": "on"}
        keys = (entry if isinstance(entry, str) else entry[0] for entry in self.log)
        return " ".join(names[key] for key in keys if key in names)

    def cleaned_ranges(self):
        """Runs of 64-byte lines, each ended by its barrier."""
        ranges, lines = [], []
        for entry in self.log:
            if entry[0] == "clean line":
                lines.append(entry[1])
            elif lines:
                assert lines == list(range(lines[0], lines[-1] + 64, 64))
                ranges.append((lines[0], lines[-1] + 64))
                lines = []
        return ranges


def lines_of(start, end):
    return start & ~63, (end + 63) & ~63


def test_the_entry_block_changes_nothing_on_its_way_to_the_start_up_code(image):
    cpu = Cpu(image, core=ARMV4_CORE)
    assert cpu.run(cpu.base, until=cpu.base + 0x1000) == set()


@pytest.mark.parametrize("mode, working, handed_over, traps", [
    (SVC, SVC | MASKED, SVC, []),
    (USER, SVC | MASKED, SVC, [("svc", 0x123456, 0x17)]),
    (HYP, SVC | MASKED | 0x100, HYP, []),
])
def test_work_is_done_in_svc_mode_and_only_hyp_mode_is_restored(image, mode, working, handed_over, traps):
    boot = Boot(image, FAR_ABOVE, mode=mode).from_boot_loader()
    assert (boot.control_while_unpacking, boot.mode) == (working, handed_over)
    assert [entry for entry in boot.log if entry[0] == "svc"] == traps
    assert boot.steps() == "on unpack clean off"


def test_an_armv4_core_runs_the_whole_sequence_and_a_move(image):
    boot = Boot(image, RAM_BASE, core=ARMV4_CORE, MIDR=0x4401a118).from_boot_loader()
    assert boot.final_base != RAM_BASE


def test_an_image_at_address_0_needs_no_fix_up(image):
    assert Boot(image, 0).from_boot_loader().final_base == 0


def test_the_image_moves_exactly_when_it_is_in_the_way(image, kernel):
    highest_below = DESTINATION - 0x14000 - image["startup_stack_top"]
    lowest_above = DESTINATION + len(kernel) - image["start_fixup_and_unpack"]
    for base, moves in [(highest_below, False), (highest_below + 4, True),
                        (lowest_above, False), (lowest_above - 4, True)]:
        boot = Boot(image, base).from_boot_loader()
        source = boot.address("start_recheck_placement") & ~31
        copy = (DESTINATION + len(kernel) + 0x900) & ~0xff
        assert boot.final_base == (base + copy - source if moves else base)
        code = slice(source - base, image["data_start"])
        assert boot.read(boot.final_base, len(boot.loaded))[code] == boot.loaded[code]


def test_caches_wait_while_the_section_map_could_land_on_the_image(image):
    at_the_test = DESTINATION - image["early_caches_test"] - 8
    at_the_margin = DESTINATION - image["image_bss_end"] - 0x103ff8
    for base, early in [(at_the_test, True), (at_the_test - 4, False),
                        (at_the_margin, True), (at_the_margin + 4, False)]:
        assert Boot(image, base).turns_caches_on_early() == early
    assert Boot(image, RAM_BASE).from_boot_loader().steps() == "on unpack clean off"


@pytest.mark.parametrize("ram_base, kernel_size, early", [
    (0xefe00000, 0x1000, True), (0xf0000000, 0x1000, False),
    (RAM_BASE, (255 << 20) - 1, True), (RAM_BASE, 255 << 20, False),
])
def test_caches_wait_while_a_copy_could_land_outside_the_window(image, ram_base, kernel_size, early):
    boot = Boot(image, ram_base + 0x100000, ram_base)
    boot.write_words(boot.address("inflated_size_trailer"), kernel_size)
    assert boot.turns_caches_on_early() == early


def test_the_hypervisor_stub_moves_with_the_image(image):
    boot = Boot(image, DESTINATION + 0x400000, mode=HYP).from_boot_loader()
    assert [entry[1] for entry in boot.log if entry[0] == "HVBAR"] == [
        boot.base + image["hyp_service_vectors"], boot.final_base + image["hyp_service_vectors"],
        boot.final_base + image["handoff_hyp_vectors"]]
    assert (boot.mode, boot.steps()) == (HYP, "on clean unpack clean off")


def test_the_copy_and_the_kernel_are_cleaned(small_image):
    boot = Boot(small_image, DESTINATION + 0x100, ID_MMFR1=0).from_boot_loader()
    kernel_end = DESTINATION + SMALL_KERNEL_SIZE
    assert boot.cleaned_ranges() == [
        lines_of((kernel_end + 0x900) & ~0xff, boot.final_base + small_image["startup_stack_top"]),
        lines_of(DESTINATION, kernel_end)]


@pytest.mark.parametrize("mode, system, working, deferred", [
    (HYP, {"HSCTLR": 0x40001805, "SCTLR": 0}, HYP, False),
    (HYP, {"HSCTLR": 0x40001804, "SCTLR": 0x21}, SVC | MASKED | 0x100, True),
    (SVC, {"SCTLR": 0x25}, SVC, False),
    (SVC, {"SCTLR": 0x24}, SVC, True),
])
def test_re_entry_from_uefi(small_image, mode, system, working, deferred):
    tree, tree_bytes = 0x90000020, 0x1021
    boot = Boot(small_image, DESTINATION + 0x1000, mode=mode, ID_MMFR1=0, **system)
    boot.run("start_from_uefi", until=DESTINATION, r0=DESTINATION, r1=tree, r2=tree_bytes)

    assert (boot["r0"], boot["r1"], boot["r2"], boot.mode) == (0, 0xffffffff, tree, mode)
    assert (boot.final_base, boot.control_while_unpacking) == (boot.base, working)
    assert boot.steps() == ("on unpack off" if deferred else "unpack off")
    code_end = boot.address("start_from_uefi") + small_image.symbols["start_from_uefi"].size
    assert boot.cleaned_ranges() == [
        lines_of(boot.address("cpu_cache_op_dispatch"), code_end),
        *([] if deferred else [lines_of(tree, tree + tree_bytes)]),
        lines_of(DESTINATION, DESTINATION + SMALL_KERNEL_SIZE)]
    if mode == HYP:
        assert boot.log[:2] == [("HSCTLR", system["HSCTLR"] | 0x20), "isb"]
        assert boot.system["HSCTLR"] == (0 if deferred else 0x1820)
    if working == HYP:
        assert ("SCTLR", 0x20) in boot.log
        switch = boot.log.index(("HSCTLR", 0x1825))
        assert boot.log[switch + 1:switch + 3] == [("HVBAR", boot.address("handoff_hyp_vectors")), "isb"]
        assert boot.log[-2:] == [("HSCTLR", 0x1820), "isb"]
