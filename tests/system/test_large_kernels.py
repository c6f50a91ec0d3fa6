"""A kernel of real size, and the two sides of the most that the UEFI path has room for."""

import pytest

from emulator import BOOTZ, RAM_BASE, Board
from make_image import Kernel, wrap
from sample_kernel import sample_code
from samples import built_in_kernel, kernel_of_size
from system.handoff import Handoff, start_directly

ROOM_UNDER_UEFI = (32 << 20) - 0x5000


@pytest.fixture(scope="module")
def kernel():
    return built_in_kernel(sample_code(21_000_001))


def kernel_and_image_of(size):
    kernel = kernel_of_size(size)
    return kernel, wrap(Kernel(kernel)).flat_binary()


def test_21_mb_entered_directly_in_hyp_mode(image, kernel):
    with Board(hyp=True) as board:
        start_directly(board, {RAM_BASE: image.flat_binary()}, RAM_BASE, "HYP")
        Handoff(board, kernel, "HYP")


def test_21_mb_under_uefi(image, kernel):
    with Board() as board:
        board.start_edk2(image.flat_binary())
        Handoff(board, kernel)


def test_a_kernel_that_fills_the_reserve_boots_under_uefi():
    kernel, binary = kernel_and_image_of(ROOM_UNDER_UEFI)
    with Board() as board:
        board.start_edk2(binary)
        Handoff(board, kernel)


def test_a_larger_kernel_boots_from_a_boot_loader_only():
    kernel, binary = kernel_and_image_of(ROOM_UNDER_UEFI + 1)
    with Board() as board:
        board.start_edk2(binary)
        board.expect("EFI stub: ERROR: Unable to allocate memory for uncompressed kernel.\n"
                     "EFI stub: ERROR: Failed to relocate kernel\n")
    with Board() as board:
        board.start_u_boot(binary, BOOTZ)
        Handoff(board, kernel)
