"""The boot-loader path, from U-Boot and entered directly."""

import pytest

from emulator import BOOTZ, KERNEL_DESTINATION, RAM_BASE, Board
from make_image import Kernel, wrap
from samples import kernel_of_size, tree_with_memory
from system.handoff import NO_MACHINE, Handoff, start_directly

MACHINE = 0x8e0
CLEAR_OF_THE_KERNEL = 0x44000000
PARAMETERS = 0x48000000
MOVED_RAM = tree_with_memory(0x40100000, 0x10000000)
MOVED_DESTINATION = 0x40208000
DIRTY_MEMORY = b"\xa5" * 0x12000
RAM_UP_TO_4_GIB = (1 << 32) - RAM_BASE


@pytest.mark.parametrize("mode, cpu", [("SVC", "cortex-a15"), ("HYP", "cortex-a15"), ("SVC", "cortex-a7")])
def test_bootz(image, kernel, mode, cpu):
    with Board(hyp=mode == "HYP", cpu=cpu) as board:
        board.start_u_boot(image.flat_binary(), f"setenv machid {MACHINE:x}", BOOTZ)
        found = Handoff(board, kernel, mode)
        assert (found.entered["address"], found.entered["r1"]) == (KERNEL_DESTINATION, MACHINE)
        assert found.unpack(">I", found.entered["r2"]) == (0xd00dfeed,)


def boot_directly(image, kernel, base, mode="SVC", parameters=None, r2=PARAMETERS, destination=KERNEL_DESTINATION):
    """Tells whether the image moved itself."""
    binary = image.flat_binary()
    blocks = {base: binary + DIRTY_MEMORY, PARAMETERS: parameters or b"not a tree"}
    with Board(hyp=mode == "HYP", ram_size=RAM_UP_TO_4_GIB) as board:
        start_directly(board, blocks, base, mode, r1=MACHINE, r2=r2)
        found = Handoff(board, kernel, "HYP" if mode == "HYP" else "SVC")
        assert found.entered == {"address": destination, "r0": 0, "r1": MACHINE, "r2": r2}
        assert found.processor["cpsr"] & 0xc0 == 0xc0

        source = (base + image["start_recheck_placement"]) & ~31
        copy_base = ((destination + len(kernel) + 0x900) & ~0xff) - (source - base)
        payload = slice(image["payload_start"], image["payload_end"])
        return found.read(copy_base + payload.start, payload.stop - payload.start) == binary[payload]


@pytest.mark.parametrize("mode", ["user", "SVC", "HYP", "FIQ", "system"])
@pytest.mark.parametrize("base, moves", [(CLEAR_OF_THE_KERNEL, False), (RAM_BASE, True), (KERNEL_DESTINATION, True)])
def test_any_mode_and_any_place(image, kernel, mode, base, moves):
    assert boot_directly(image, kernel, base, mode) == moves


@pytest.mark.parametrize("r2, parameters, destination", [
    (0, None, KERNEL_DESTINATION),
    (PARAMETERS + 1, None, KERNEL_DESTINATION),
    (PARAMETERS, tree_with_memory(RAM_BASE, 0x10000000), KERNEL_DESTINATION),
    (PARAMETERS, MOVED_RAM, MOVED_DESTINATION),
], ids=["null", "unaligned", "tree", "tree that moves the RAM base"])
def test_any_parameters(image, kernel, r2, parameters, destination):
    boot_directly(image, kernel, CLEAR_OF_THE_KERNEL, parameters=parameters, r2=r2, destination=destination)


def test_both_sides_of_each_no_move_boundary(image, kernel):
    highest_below = MOVED_DESTINATION - 0x14000 - image["startup_stack_top"]
    lowest_above = MOVED_DESTINATION + len(kernel) - image["start_fixup_and_unpack"]
    assert [boot_directly(image, kernel, base, parameters=MOVED_RAM, destination=MOVED_DESTINATION)
            for base in (highest_below, highest_below + 4, lowest_above - 4, lowest_above)
            ] == [False, True, True, False]


@pytest.mark.parametrize("kernel_size, base, ram_base, moves", [
    pytest.param(0x400000, 0xf0100000, 0xf0000000, True, id="a move where the window wraps"),
    pytest.param(0x4000, 0x600fef00, RAM_BASE, False, id="code across two sections outside the window"),
    pytest.param(0x100000 - 0x8b00, 0xf0000000, 0xf0000000, True, id="the copy across two sections"),
    pytest.param(0x1d7000, 0xfffdd000, 0xffe00000, True, id="an arena that ends just below 4 GiB"),
])
def test_places_at_the_edges_of_the_section_map(kernel_size, base, ram_base, moves):
    kernel = kernel_of_size(kernel_size)
    assert boot_directly(wrap(Kernel(kernel)), kernel, base, parameters=tree_with_memory(ram_base, 0x200000),
                         destination=ram_base + 0x8000) == moves


def test_a_damaged_payload_halts_and_the_kernel_is_not_entered(image):
    binary = bytearray(image.flat_binary())
    binary[image["inflated_size_trailer"] - 25] ^= 1  # In the check, after all is inflated.
    with Board() as board:
        board.add("-S")
        start_directly(board, {CLEAR_OF_THE_KERNEL: bytes(binary)}, CLEAR_OF_THE_KERNEL)
        debugger = board.debugger
        debugger.run_to(CLEAR_OF_THE_KERNEL + image["halt_with_message"])
        assert debugger.read(debugger.register(0), 80).startswith(b"XZ-compressed data is corrupt\0")

        spin = CLEAR_OF_THE_KERNEL + image["_Z13spin_for_everv"]
        debugger.run_to(spin)
        debugger.step()
        assert debugger.register(15) == spin
    assert "kernel:" not in board.console


@pytest.mark.parametrize("mode", ["SVC", "HYP"])
def test_re_entry_from_firmware_that_left_the_mmu_off(image, kernel, mode):
    blocks = {CLEAR_OF_THE_KERNEL: image.flat_binary() + DIRTY_MEMORY, PARAMETERS: MOVED_RAM}
    with Board(hyp=mode == "HYP") as board:
        start_directly(board, blocks, CLEAR_OF_THE_KERNEL + image["start_from_uefi"], mode,
                       r0=KERNEL_DESTINATION, r1=PARAMETERS, r2=len(MOVED_RAM))
        found = Handoff(board, kernel, mode)
        assert found.entered == {"address": KERNEL_DESTINATION, "r0": 0, "r1": NO_MACHINE, "r2": PARAMETERS}
        assert found.unpack("<I", KERNEL_DESTINATION - 0x4000 + 4 * 0x401) == (0x40100c0e,)
