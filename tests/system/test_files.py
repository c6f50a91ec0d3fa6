"""Device trees from the image's volume, and the initrd."""

import random
import zlib

import pytest

from emulator import U_BOOT_LOAD, Board
from samples import cells, device_tree
from system.handoff import BOOTEFI, Handoff

TREE = device_tree({"chosen": {"tevra,marker": cells(77)}}, reservations=[(0x48000000, 0x1000)])


def check_the_file_became_the_tree(found):
    assert "Using DTB from command line" in found.messages
    assert found.chosen["tevra,marker"] == 77
    assert found.line("tree")["reservations"] == 0


def test_the_edk2_shell_gets_control_back_after_a_directory_and_then_boots_a_tree_file(image, kernel):
    script = b"fs0:\\tevra.efi dtb=trees/\r\nfs0:\\tevra.efi dtb=/trees/board.dtb\r\n"
    with Board() as board:
        board.add_disk({"tevra.efi": image.flat_binary(), "trees/board.dtb": TREE, "startup.nsh": script})
        board.start_edk2()
        board.expect("ERROR: Failed to read file\nEFI stub: ERROR: Failed to load device tree!\n")
        check_the_file_became_the_tree(Handoff(board, kernel))


def test_u_boot_gets_control_back_after_a_missing_or_bad_file_and_then_boots_a_good_one(image, kernel):
    attempts = {
        "missing.dtb": "Failed to open file: missing.dtb\nEFI stub: ERROR: Failed to load device tree!\n",
        "cut.dtb": "Truncated device tree! foo!\nEFI stub: ERROR: Unable to construct new device tree.\n",
    }
    with Board() as board:
        board.file("disk/board.dtb", TREE)
        board.file("disk/cut.dtb", TREE[:-1])
        board.start_u_boot(image.flat_binary())
        for name, messages in attempts.items():
            board.command(f"setenv bootargs dtb={name}", BOOTEFI)
            board.expect(messages)
            board.command(U_BOOT_LOAD)
        board.command("setenv bootargs dtb=board.dtb", BOOTEFI)
        check_the_file_became_the_tree(Handoff(board, kernel))


@pytest.mark.parametrize("options", ["", "noinitrd"])
def test_the_initrd_arrives_whole_unless_it_is_refused(image, kernel, options):
    initrd = random.Random(1).randbytes(5_000_001)
    with Board() as board:
        board.add("-initrd", board.file("initrd", initrd))
        board.start_edk2(image.flat_binary(), options)
        found = Handoff(board, kernel)
        if options:
            assert "tevra,initrd-start" not in found.chosen
            assert not any("initrd" in message for message in found.messages)
            return
        start, end = found.chosen["tevra,initrd-start"], found.chosen["tevra,initrd-end"]
        assert "Loaded initrd from TEVRA_EFI_INITRD_MEDIA_GUID device path" in found.messages
        assert found.line("initrd")["adler32"] == zlib.adler32(initrd)
        assert found.read(start, end - start) == initrd
        assert end <= (found.entered["address"] & ~0x3fffff) + (512 << 20)
